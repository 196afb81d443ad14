#!/usr/bin/env python3
"""How soon Ctrl-C is answered while the update of one construction of many contours is written.

Writes two extracts of the main characteristics of one construction of CONTOURS contours, the second with
every vertex 7 m north, imports the first with `--map one`, then times the update by the second with
`--map project`: once whole, then once per delay with SIGINT sent that many seconds after its start,
printing the time from the signal to the program's end and its exit code (130: stopped).

    python3 bench/StopInObject.py [BUILD_DIR] [CONTOURS] [DELAYS_S]     (default: build 30000 0.5,1,2)
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
contours = int(sys.argv[2]) if len(sys.argv) > 2 else 30000
delays = [float(d) for d in (sys.argv[3] if len(sys.argv) > 3 else "0.5,1,2").split(",")]
host = os.path.join(build, "host", "korvan-host")
module = os.path.join(build, "module", "Parvek.so")


def extract(path, north):
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<extract_base_params_construction>\n'
                  "<details_statement><group_top_requisites><organ_registr_rights>Талмир</organ_registr_rights>"
                  "<date_formation>2026-03-02</date_formation><registration_number>КУВИ-001/2026-17"
                  "</registration_number></group_top_requisites></details_statement>\n<construction_record>"
                  "<object><common_data><type><code>002001002000</code></type><cad_number>50:12:0000003:77"
                  "</cad_number><quarter_cad_number>50:12:0000003</quarter_cad_number></common_data></object>"
                  "<params><base_parameters><base_parameter><extension>120</extension></base_parameter>"
                  "</base_parameters><purpose>Линия связи</purpose></params>\n<contours>\n")
        for k in range(contours):
            x = 1000 + 3 * k + north
            points = "".join(f"<ordinate><x>{px}</x><y>{py}</y></ordinate>"
                             for px, py in ((x, 5000), (x, 5001), (x + 1, 5001), (x, 5000)))
            out.write("<contour><entity_spatial><spatials_elements><spatial_element><ordinates>" + points +
                      "</ordinates></spatial_element></spatials_elements></entity_spatial></contour>\n")
        out.write("</contours></construction_record>\n</extract_base_params_construction>\n")


with tempfile.TemporaryDirectory() as work:
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
                       KORVAN_REGISTRY=os.path.join(work, "registry.txt"))
    before, after, base = (os.path.join(work, name) for name in ("before.xml", "after.xml", "base.gpkg"))
    extract(before, 0)
    extract(after, 7)
    subprocess.run([host, "--register", module, "--import", before, "--map", "one", "--swap-xy", "no", base],
                   env=environment, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)

    def update(name, delay):
        database = os.path.join(work, name + ".gpkg")
        shutil.copyfile(base, database)
        started = time.monotonic()
        process = subprocess.Popen([host, "--register", module, "--import", after, "--map", "project", "--swap-xy",
                                    "no", database], env=environment, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        sent = None
        if delay is not None:
            try:
                process.wait(delay)
            except subprocess.TimeoutExpired:
                sent = time.monotonic()
                process.send_signal(signal.SIGINT)
        process.wait()
        ended = time.monotonic()
        return ended - started, (ended - sent if sent else None), process.returncode

    whole, _, code = update("whole", None)
    print(f"{contours} contours, whole update: {whole:.2f} s (exit {code})")
    for delay in delays:
        total, answer, code = update(f"stopped-{delay}", delay)
        answered = f"answered in {answer:.2f} s" if answer is not None else "ended before the signal"
        print(f"SIGINT at {delay:.2f} s: {answered}, exit {code}, {total:.2f} s in all")
