#!/usr/bin/env python3
"""Reads an ADIF file by the ADIF 3 grammar, apart from rtty's own writer, and checks each
record's fields as logbooks and award services do. Prints one line a record, its fields as
NAME=value sorted by name; on the first fault, says where on standard error and exits 1."""

import re
import sys
from datetime import datetime

BANDS = {  # ADIF's band enumeration, MHz
    "160m": (1.8, 2.0), "80m": (3.5, 4.0), "60m": (5.06, 5.45), "40m": (7.0, 7.3),
    "30m": (10.1, 10.15), "20m": (14.0, 14.35), "17m": (18.068, 18.168),
    "15m": (21.0, 21.45), "12m": (24.89, 24.99), "10m": (28.0, 29.7), "6m": (50.0, 54.0),
    "2m": (144.0, 148.0), "70cm": (420.0, 450.0),
}
SUBMODES = {"RTTY": {"", "ASCI"}}
TAG = re.compile(r"<([A-Za-z0-9_]+)(?::(\d+))?(?::([A-Za-z]))?>")


def fail(what):
    print("adif_check: " + what, file=sys.stderr)
    sys.exit(1)


def records(text):
    at = 0
    if not text.startswith("<"):
        end = re.search(r"<eoh>", text, re.IGNORECASE)
        if not end:
            fail("a header without <EOH>")
        at = end.end()
    record = {}
    while True:
        match = TAG.search(text, at)
        if not match:
            break
        name = match.group(1).upper()
        at = match.end()
        if name == "EOR":
            yield record
            record = {}
            continue
        if match.group(2) is None:
            fail("<%s> without a length" % name)
        length = int(match.group(2))
        if at + length > len(text):
            fail("%s runs past the end of the file" % name)
        if name in record:
            fail("%s twice in a record" % name)
        record[name] = text[at:at + length]
        at += length
    if record:
        fail("a last record without <EOR>")


def check(record, number):
    where = "record %d: " % number
    for name in ("CALL", "QSO_DATE", "TIME_ON", "MODE"):
        if name not in record:
            fail(where + "no " + name)
    if not re.fullmatch(r"[A-Z0-9/]{3,}", record["CALL"]):
        fail(where + "CALL " + record["CALL"])
    for date, time in (("QSO_DATE", "TIME_ON"), ("QSO_DATE_OFF", "TIME_OFF")):
        if date in record or time in record:
            try:
                datetime.strptime(record[date] + record[time], "%Y%m%d%H%M%S")
            except (KeyError, ValueError):
                fail(where + "%s %s" % (date, time))
    if "QSO_DATE_OFF" in record:
        on = record["QSO_DATE"] + record["TIME_ON"]
        off = record["QSO_DATE_OFF"] + record["TIME_OFF"]
        if off < on:
            fail(where + "ends before it begins")
    if record["MODE"] not in SUBMODES or record.get("SUBMODE", "") not in SUBMODES[record["MODE"]]:
        fail(where + "MODE %s SUBMODE %s" % (record["MODE"], record.get("SUBMODE", "")))
    if "FREQ" in record:
        try:
            mhz = float(record["FREQ"])
        except ValueError:
            fail(where + "FREQ " + record["FREQ"])
        band = record.get("BAND", "").lower()
        if band not in BANDS or not BANDS[band][0] <= mhz <= BANDS[band][1]:
            fail(where + "FREQ %s is not in BAND %s" % (record["FREQ"], band))
    for name in ("STX", "SRX"):
        if name in record and not record[name].isdigit():
            fail(where + name + " " + record[name])
    for name in ("RST_SENT", "RST_RCVD"):
        if name in record and not re.fullmatch(r"[1-5][1-9][1-9]", record[name]):
            fail(where + name + " " + record[name])


def main():
    with open(sys.argv[1], encoding="ascii") as log:
        text = log.read()
    for number, record in enumerate(records(text), 1):
        check(record, number)
        print(" ".join("%s=%s" % (name, record[name]) for name in sorted(record)))


main()
