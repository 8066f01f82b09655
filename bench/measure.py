#!/usr/bin/env python3
"""The app beside the peer in one interleaved run, with resident memory over ten song visits.

Usage: APP=build/release/app/lirik [PEERS=/work/shared/peers] [PROBE=frame_probe.so] [TASKSET=0,1]
       [TRACK=content/tracks/sound11.ogg] PEER_RESULTS=/some/dir python3 bench/measure.py [RUNS]

Each run plays the peer (x11, 30 fps canvas, karaoke subtitles) and then the app through the
peers' own side-by-side harness (CPU over 60 s of playback, launch to window mapped, peak RSS),
then starts the app once more and visits songs ten times: a row is opened, plays 4 s, Back, the
card (if any) is closed. It reads the app's VmRSS on the list after the first and the tenth visit
and its VmHWM at the end. Then the peer plays the track of the app's row 2 with no video and the
timed null audio output (`mpv --no-video --ao=null`), CPU over 60 s of playback: what the sound
alone costs it, a steadier yardstick than the canvas. Last, the app plays row 2 once more and
each of its threads' CPU and voluntary switches (one per wake-up) are read from /proc over 20 s.
Prints medians over the runs and the app/peer ratios."""
import os, statistics, sys, time, json

PEERS = os.environ.get("PEERS", "/work/shared/peers")
sys.path.insert(0, PEERS)
import benchlib as B
import measure_mpv as M
import side_by_side as S

# Rows 1 to 4 of the list at its start (rows are 78 px apart from y = 153).
ROW_Y = [175, 250, 330, 410]
VISITS = 10
HERE = os.path.dirname(os.path.abspath(__file__))
# The track row 2 plays (slot 2's).
TRACK = os.environ.get("TRACK", os.path.join(HERE, "..", "content", "tracks", "sound11.ogg"))
THREADS_WINDOW_S = 20.0


def rss_mib(pid, field="VmRSS:"):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def visits_run(tag):
    sess = B.Session("app-visits")
    try:
        base = dict(sess.env)
        sess.env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
        argv = [S.APP] if not S.TASKSET else ["taskset", "-c", S.TASKSET, S.APP]
        _, p, _ = sess.launch(argv, os.path.join(B.RESULTS, "app-visits-%s.log" % tag))
        sess.env = base
        _, wid = sess.wait_window(p.pid)
        time.sleep(1.5)
        r = {"rss_start_mb": rss_mib(p.pid)}
        for i in range(VISITS):
            S.xdo(sess, "mousemove", "--window", wid, "200", str(ROW_Y[i % len(ROW_Y)]), "click", "1")
            time.sleep(4.0)
            S.xdo(sess, "key", "--window", wid, "Escape")
            time.sleep(1.5)
            S.xdo(sess, "mousemove", "--window", wid, "814", "36", "click", "1")
            time.sleep(1.0)
            if i == 0:
                r["rss_after_1_visit_mb"] = rss_mib(p.pid)
                r["hwm_after_1_visit_mb"] = rss_mib(p.pid, "VmHWM:")
        r["rss_after_10_visits_mb"] = rss_mib(p.pid)
        r["hwm_after_10_visits_mb"] = rss_mib(p.pid, "VmHWM:")
        sess.screenshot(wid, os.path.join(B.RESULTS, "app-visits-%s.png" % tag))
        return r
    finally:
        sess.close()


def sound_only_run(tag):
    sess = B.Session("mpv-no-video")
    try:
        argv = ["mpv", "--no-config", "--quiet", "--msg-level=cplayer=v", "--no-video", "--ao=null",
                TRACK]
        _, p, lines = sess.launch(argv, os.path.join(B.RESULTS, "mpv-no-video-%s.log" % tag))
        lines.wait_for(r"\[cplayer\] starting audio playback")
        return B.measure_window(sess, p.pid)
    finally:
        sess.close()


def thread_figures(pid):
    out = {}
    for t in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, t)) as f:
                st = f.read()
            with open("/proc/%d/task/%s/status" % (pid, t)) as f:
                vol = [int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches")][0]
        except (FileNotFoundError, ProcessLookupError):
            continue
        fields = st[st.rfind(")") + 2:].split()
        name = st[st.find("(") + 1:st.rfind(")")]
        out[t] = (name, (int(fields[11]) + int(fields[12])) / B.CLK, vol)
    return out


def threads_run(tag):
    """Each thread of the app playing row 2: CPU-s a minute and wake-ups a second."""
    sess = B.Session("app-threads")
    try:
        base = dict(sess.env)
        sess.env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")
        argv = [S.APP] if not S.TASKSET else ["taskset", "-c", S.TASKSET, S.APP]
        _, p, _ = sess.launch(argv, os.path.join(B.RESULTS, "app-threads-%s.log" % tag))
        sess.env = base
        _, wid = sess.wait_window(p.pid)
        time.sleep(1.5)
        S.xdo(sess, "mousemove", "--window", wid, "200", "245", "click", "1")
        time.sleep(B.SETTLE_S)
        a = thread_figures(p.pid)
        t0 = B.now()
        time.sleep(THREADS_WINDOW_S)
        b = thread_figures(p.pid)
        dt = B.now() - t0
        r = {}
        for t, (name, cpu, vol) in b.items():
            if t not in a:
                continue
            # The main thread carries the program's name; SDL names its own threads.
            key = "main" if int(t) == p.pid else name
            r["%s_cpu_60s_s" % key] = (cpu - a[t][1]) * 60 / dt
            r["%s_wakeups_per_s" % key] = (vol - a[t][2]) / dt
        return r
    finally:
        sess.close()


def med(rows, k):
    return statistics.median(r[k] for r in rows)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    os.makedirs(B.RESULTS, exist_ok=True)
    peer, app, visits, sound, threads = [], [], [], [], []
    M.one_run("warmup", S.A, 5.0)
    S.one_run_app("warmup", 5.0)
    for i in range(n):
        tag = "run%d" % (i + 1)
        peer.append(M.one_run(tag, S.A, B.WINDOW_S)); print("peer", i, peer[-1], flush=True)
        app.append(S.one_run_app(tag, B.WINDOW_S)); print("app", i, app[-1], flush=True)
        visits.append(visits_run(tag)); print("visits", i, visits[-1], flush=True)
        sound.append(sound_only_run(tag)); print("no-video", i, sound[-1], flush=True)
        threads.append(threads_run(tag)); print("threads", i, threads[-1], flush=True)
    json.dump({"peer": peer, "app": app, "visits": visits, "no_video": sound, "threads": threads},
              open(os.path.join(B.RESULTS, "measure.json"), "w"), indent=1)
    print("loadavg1_before_windows:",
          ["%.2f" % r["loadavg1_before_window"] for r in peer + app + sound])
    for k in ["window_mapped_s", "cpu_60s_s", "xvfb_cpu_60s_s", "peak_rss_mb"]:
        pm, am = med(peer, k), med(app, k)
        print("%s: app %.3f peer %.3f ratio %.4f" % (k, am, pm, am / pm))
    for k in ["late_frames", "fps_loop", "max_frame_interval_ms", "text_rasters_per_s"]:
        print("app_%s: %.3f" % (k, med(app, k)))
    pm = med(peer, "peak_rss_mb")
    for k in ["rss_start_mb", "rss_after_1_visit_mb", "rss_after_10_visits_mb",
              "hwm_after_1_visit_mb", "hwm_after_10_visits_mb"]:
        print("app_%s: %.1f (ratio to the peer's peak %.4f)" % (k, med(visits, k), med(visits, k) / pm))
    print("paired_cpu_ratios:", ["%.4f" % (a["cpu_60s_s"] / q["cpu_60s_s"]) for a, q in zip(app, peer)])
    am, sm = med(app, "cpu_60s_s"), med(sound, "cpu_60s_s")
    print("no_video_cpu_60s_s: app %.3f peer %.3f ratio %.4f" % (am, sm, am / sm))
    print("paired_no_video_ratios:",
          ["%.4f" % (a["cpu_60s_s"] / q["cpu_60s_s"]) for a, q in zip(app, sound)])
    for k in sorted({k for r in threads for k in r}):
        print("app_%s: %.3f" % (k, statistics.median(r.get(k, 0.0) for r in threads)))


if __name__ == "__main__":
    main()
