#!/usr/bin/env python3
"""How soon after its start the import without a window answers Ctrl-C.

Starts `korvan-host --import` on a small plan, sends SIGINT after each delay, and prints per delay one
letter a try: S when the program stopped as a stop (exit code 130, the stop told), K when the signal's
default action ended it (no word, no log).

    python3 bench/StopAtStart.py [BUILD_DIR] [DELAYS_MS] [TRIES]     (default: build 10,20,30,40,60 10)
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
delays = [float(d) for d in (sys.argv[2] if len(sys.argv) > 2 else "10,20,30,40,60").split(",")]
tries = int(sys.argv[3]) if len(sys.argv) > 3 else 10
host = os.path.join(build, "host", "korvan-host")
module = os.path.join(build, "module", "Parvek.so")
plan = os.path.join(root, "tests", "data", "shell", "wizard", "PlanWest.xml")

with tempfile.TemporaryDirectory() as work:
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
                       KORVAN_REGISTRY=os.path.join(work, "registry.txt"))
    for delay in delays:
        outcomes = ""
        for attempt in range(tries):
            database = os.path.join(work, f"{delay}-{attempt}.gpkg")
            process = subprocess.Popen([host, "--register", module, "--import", plan, database], env=environment,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(delay / 1000)
            process.send_signal(signal.SIGINT)
            process.wait()
            outcomes += "S" if process.returncode == 130 else "K" if process.returncode == -signal.SIGINT else "?"
        print(f"{delay:6.1f} ms: {outcomes}")
