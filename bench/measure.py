#!/usr/bin/env python3
"""The app beside the peer in one interleaved run, with resident memory over ten song visits.

Usage: APP=build/release/app/lirik [PEERS=/work/shared/peers] [PROBE=frame_probe.so] [TASKSET=0,1]
       PEER_RESULTS=/some/dir python3 bench/measure.py [RUNS]

Each run plays the peer (x11, 30 fps canvas, karaoke subtitles) and then the app through the
peers' own side-by-side harness (CPU over 60 s of playback, launch to window mapped, peak RSS),
then starts the app once more and visits songs ten times: a row is opened, plays 4 s, Back, the
card (if any) is closed. It reads the app's VmRSS on the list after the first and the tenth visit
and its VmHWM at the end. Prints medians over the runs and the app/peer ratios."""
import os, statistics, sys, time, json

PEERS = os.environ.get("PEERS", "/work/shared/peers")
sys.path.insert(0, PEERS)
import benchlib as B
import measure_mpv as M
import side_by_side as S

# Rows 1 to 4 of the list at its start (rows are 78 px apart from y = 153).
ROW_Y = [175, 250, 330, 410]
VISITS = 10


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


def med(rows, k):
    return statistics.median(r[k] for r in rows)


def main():
    n = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    os.makedirs(B.RESULTS, exist_ok=True)
    peer, app, visits = [], [], []
    M.one_run("warmup", S.A, 5.0)
    S.one_run_app("warmup", 5.0)
    for i in range(n):
        tag = "run%d" % (i + 1)
        peer.append(M.one_run(tag, S.A, B.WINDOW_S)); print("peer", i, peer[-1], flush=True)
        app.append(S.one_run_app(tag, B.WINDOW_S)); print("app", i, app[-1], flush=True)
        visits.append(visits_run(tag)); print("visits", i, visits[-1], flush=True)
    json.dump({"peer": peer, "app": app, "visits": visits},
              open(os.path.join(B.RESULTS, "measure.json"), "w"), indent=1)
    print("loadavg1_before_windows:", ["%.2f" % r["loadavg1_before_window"] for r in peer + app])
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


if __name__ == "__main__":
    main()
