#!/usr/bin/env python3
"""Load benchmark of norvelk-server: many clients uploading the corpus theses in a loop.

Starts the server on a free loopback port, measures first the time of one check by norvelk-check
alone (each thesis once, in turn), then lets CLIENTS clients upload theses for SECONDS seconds and
prints checks per second, median and 99th-percentile latency, failures and the peak resident memory
of the server with its children, against the goal 0.9 x cores / (time of one check).

    python3 tools/server_load.py --server build/src/server/norvelk-server \
        --checker build/src/cli/norvelk-check [--clients 50] [--seconds 60] [--corpus ../shared/corpus]
"""
import argparse
import glob
import http.client
import json
import os
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import uuid


def theses(corpus):
    # The Russian academic works of the corpus, Word files and PDFs: what a department's server is
    # sent. (The corpus names its Russian PDFs with a hyphen, its Word files with an underscore.)
    files = sorted(glob.glob(os.path.join(corpus, "docx", "ru_*.docx")) +
                   glob.glob(os.path.join(corpus, "pdf", "ru-*.pdf")))
    return [(os.path.basename(f), open(f, "rb").read()) for f in files]


def descendants(pid):
    """A process and all its descendants."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            pass
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def tree_rss_kib(pid):
    """Resident memory of a process and all its descendants, in KiB. Pages a forked check still
    shares with the warm checker it came from are counted once in each: an upper bound."""
    total = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_seconds(pid, reaped=True):
    """Processor time of a process, with that of the children it has reaped or without."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return sum(int(x) for x in fields[11:15 if reaped else 13]) / os.sysconf("SC_CLK_TCK")


def tree_cpu_seconds(pid):
    """Processor time of a process and its descendants, each with the children it has reaped:
    the checks are reaped by the warm checker, which the server reaps only when it stops."""
    return sum(cpu_seconds(p) for p in descendants(pid))


def multipart(name, data):
    boundary = uuid.uuid4().hex
    head = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"{name}\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n").encode()
    return boundary, head + data + f"\r\n--{boundary}--\r\n".encode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--checker", required=True)
    ap.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "..", "shared", "corpus"))
    ap.add_argument("--clients", type=int, default=50)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--kind", default="bak")
    args = ap.parse_args()

    docs = theses(args.corpus)
    if not docs:
        sys.exit(f"no theses under {args.corpus}")
    cores = os.cpu_count() or 1

    # One check at a time, by the command line: the time the goal is made of. Each thesis is
    # checked three times and its median kept, so that one slow moment of a shared machine does
    # not move the goal; the mean of the medians is the time of one check.
    with tempfile.TemporaryDirectory() as d:
        for name, data in docs:
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        times = {name: [] for name, _ in docs}
        for _ in range(3):
            for name, _ in docs:
                t = time.monotonic()
                subprocess.run([args.checker, "--kind", args.kind, "--json", "--", name], cwd=d,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                times[name].append(time.monotonic() - t)
    one_check = statistics.mean(statistics.median(t) for t in times.values())
    goal = 0.9 * cores / one_check

    tmp = tempfile.TemporaryDirectory()
    env = dict(os.environ, TMPDIR=tmp.name)
    # Every client may wait: the queue holds them all, so a refusal would be a failure here.
    server = subprocess.Popen([args.server, "--listen", "127.0.0.1:0", "--checker", args.checker,
                               "--queue", str(args.clients)], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env, text=True)
    port = int(server.stdout.readline().rsplit(":", 1)[1])

    # Bodies made once: the client's own processor time comes out of the same cores as the checks.
    bodies = [(name, *multipart(name, data)) for name, data in docs]
    latencies, failures, lock = [], [], threading.Lock()
    deadline = time.monotonic() + args.seconds
    peak = [0]

    def client(i):
        conn = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
        n = i
        while time.monotonic() < deadline:
            name, boundary, body = bodies[n % len(bodies)]
            n += 1
            t = time.monotonic()
            try:
                conn.request("POST", f"/api/check?kind={args.kind}", body,
                             {"Content-Type": f"multipart/form-data; boundary={boundary}"})
                r = conn.getresponse()
                answer = r.read()
                # The answer names the file it checked: enough to tell it from another's, without
                # parsing every answer.
                ok = r.status == 200 and answer.startswith(b"{") and json.dumps(name, ensure_ascii=False).encode() in answer
                if r.getheader("Connection", "").lower() == "close":
                    conn.close()
                    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
            except Exception as e:  # a lost request is a failure, whatever it looked like
                ok, r = False, None
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
            with lock:
                (latencies if ok else failures).append(
                    time.monotonic() - t if ok else (r.status if r else "lost"))

    def sample():
        while time.monotonic() < deadline + 5:
            peak[0] = max(peak[0], tree_rss_kib(server.pid))
            time.sleep(0.1)

    threads = [threading.Thread(target=client, args=(i,)) for i in range(args.clients)]
    sampler = threading.Thread(target=sample, daemon=True)
    started = time.monotonic()
    sampler.start()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    elapsed = time.monotonic() - started
    client_cpu = sum(os.times()[:2])
    # The server's own time and that of its checks: on a machine shared with other work this is
    # the part of the cores the service actually got.
    service_cpu = tree_cpu_seconds(server.pid)
    server_own_cpu = cpu_seconds(server.pid, reaped=False)
    server.terminate()
    server.wait()
    left = os.listdir(tmp.name)

    lat = sorted(latencies)
    p99 = lat[min(len(lat) - 1, int(0.99 * len(lat)))] if lat else float("nan")
    rate = len(lat) / elapsed
    print(f"theses: {len(docs)}; one check by norvelk-check: {one_check * 1000:.0f} ms "
          f"(mean over the theses of each one's median of 3); cores: {cores}")
    print(f"clients: {args.clients}; {elapsed:.1f} s; checks: {len(lat)}; checks/s: {rate:.2f}")
    print(f"latency median: {statistics.median(lat) * 1000 if lat else float('nan'):.0f} ms; "
          f"p99: {p99 * 1000:.0f} ms")
    print(f"failures: {len(failures)} {sorted(set(map(str, failures)))[:5] if failures else ''}")
    print(f"processor time of this client: {client_cpu:.1f} s of {cores * elapsed:.0f} s available")
    print(f"processor time of the server and its checks: {service_cpu:.1f} s "
          f"({service_cpu / elapsed:.2f} cores); checks per processor-second {len(lat) / service_cpu:.2f}, "
          f"x {cores} cores = {len(lat) / service_cpu * cores:.2f} checks/s on an otherwise idle machine")
    print(f"  of which the server process itself: {server_own_cpu:.1f} s, "
          f"{server_own_cpu / max(1, len(lat)) * 1000:.1f} ms a check")
    print(f"peak resident memory, server and children: {peak[0] / 1024:.0f} MiB")
    print(f"goal: {goal:.2f} checks/s (0.9 x {cores} / {one_check:.3f} s); ratio {rate / goal:.2f}")
    print(f"temporary folder after stop: {'empty' if not left else left}")
    return 0 if not failures and rate >= goal and not left else 1


if __name__ == "__main__":
    sys.exit(main())
