// What a phone expects of the page beyond the app's own drawing: the screen stays on while a
// song plays, the lock screen shows the song and pauses and resumes it as the on-screen key
// does, a Back control of the page's own where the phone has no Back, and, once the app has
// closed, a tap that opens it again from the start. The app's platform layer calls in through
// Module.lirikPhone; nothing here is drawn by the app.
(function () {
  'use strict';
  const back = document.getElementById('back');
  const note = document.getElementById('note');

  // An installed page has no browser around it. Android always has a Back of its own (a button
  // or a gesture); iOS, and a desktop's installed window, have none.
  const installed = navigator.standalone === true ||
                    (window.matchMedia &&
                     matchMedia('(display-mode: standalone), (display-mode: fullscreen)').matches);
  const noSystemBack = installed && !/Android/i.test(navigator.userAgent);

  const phone = (Module.lirikPhone = {
    state: null,
    playing: 'none',  // none (the list), playing, paused
    pauses: 0,        // lock-screen toggles the app has not taken yet
    expected: 'none', // the state once the app has taken them
    wake: null,       // the screen wake lock while held
    noSystemBack,
  });

  // ---- The screen stays on while a song plays and the page shows ----
  let asking = false;
  function wakeLock() {
    const want = phone.playing === 'playing' && !document.hidden;
    if (!want) {
      if (phone.wake) {
        const held = phone.wake;
        phone.wake = null;
        held.release().catch(() => {});
      }
      return;
    }
    if (phone.wake || asking || !navigator.wakeLock) return;
    asking = true;
    navigator.wakeLock.request('screen').then((lock) => {
      asking = false;
      phone.wake = lock;
      // Hidden, the browser lets go by itself; shown again, the next state asks anew.
      lock.addEventListener('release', () => {
        if (phone.wake === lock) phone.wake = null;
      });
      wakeLock();
    }).catch(() => {
      asking = false;
    });
  }
  document.addEventListener('visibilitychange', wakeLock);

  // ---- The lock screen ----
  const media = navigator.mediaSession;
  function toggleTo(wanted) {
    // As the on-screen key: a release of its key toggles, so only when the state is the other.
    if (phone.playing === 'none' || phone.expected === wanted) return;
    phone.pauses++;
    phone.expected = wanted;
  }
  if (media) {
    for (const [action, wanted] of [['play', 'playing'], ['pause', 'paused']]) {
      try {
        media.setActionHandler(action, () => toggleTo(wanted));
      } catch (e) { /* an action this browser does not know */ }
    }
  }

  phone.state = (s) => {
    phone.playing = s;
    if (phone.pauses === 0) phone.expected = s;
    if (media) media.playbackState = s;
    wakeLock();
  };
  phone.song = (title, singer) => {
    if (!media || !window.MediaMetadata) return;
    media.metadata = title
        ? new MediaMetadata({title, artist: singer, album: 'Lirik',
                             artwork: Module.lirikConfig.artwork || []})
        : null;
  };
  phone.takePauses = () => {
    const n = phone.pauses;
    phone.pauses = 0;
    return n;
  };

  // ---- A Back of the page's own ----
  phone.playerOpen = (open) => {
    back.hidden = !(open && noSystemBack);
  };
  back.addEventListener('click', (e) => {
    e.preventDefault();
    if (Module.lirik) Module.lirik.backs++;
  });

  // ---- Closed, and opened again ----
  phone.ended = () => {
    back.hidden = true;
    note.textContent = 'Lirik has closed. Tap to open it again.';
    note.style.display = 'flex';
    note.style.background = '#000';
    note.style.pointerEvents = 'auto';
    note.setAttribute('role', 'button');
    note.tabIndex = 0;
    const reopen = (e) => {
      e.preventDefault();
      location.reload();
    };
    note.addEventListener('click', reopen);
    note.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' || e.key === ' ') reopen(e);
    });
  };
})();
