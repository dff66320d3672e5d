"""Year files read back field by field, independently of the program, and
iCalendar files parsed by python3-icalendar: the checks of the calendar's
end-to-end tests.

    year_files.py fixture FOLDER         old month files for calmove (every time
                                         form, marks, duplicates, every day of 2024
                                         and 2079) and AP2030.ZOL, AP2031.ZOL
                                         built directly: ends after the start,
                                         entry 365 of a common year
    year_files.py agenda FOLDER          the agenda the folder's year files give
    year_files.py counts FOLDER          its counts per year
    year_files.py ics FILE.ics FOLDER    FILE.ics holds the folder's appointments
    year_files.py damaged FOLDER CASE    AP2030.ZOL sound and AP2031.ZOL damaged
                                         as CASE says (see damaged_file)
    year_files.py big FILE CLAIMED       a year file of about 4 MiB whose header
                                         says CLAIMED
    year_files.py texts FOLDER HEX...    AP2030.ZOL with one appointment a text
                                         (its bytes in hex), 1 January on, 10:00
    year_files.py texts-of YEAR FOLDER HEX...  the same as APYEAR.ZOL
"""
import datetime
import glob
import os
import sys

# Code page 437 with the PC screen's symbols for 1-31 and 127.
LOW = "\u0020\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
      "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"


def text_of(raw):
    out = []
    for b in raw:
        if b < 32:
            out.append(LOW[b])
        elif b == 127:
            out.append("\u2302")
        else:
            out.append(bytes([b]).decode("cp437"))
    return "".join(out)


def word(b, at):
    return b[at] | b[at + 1] << 8


def appointments(folder):
    """(date, start minutes, end minutes or None, text, marked) in agenda order."""
    found = []
    for path in sorted(glob.glob(os.path.join(folder, "AP[0-9][0-9][0-9][0-9].ZOL"))):
        b = open(path, "rb").read()
        first = datetime.date(1922, 1, 1) + datetime.timedelta(days=word(b, 12))
        for i in range(366):
            d = word(b, 14 + 2 * i)
            if d == 0:
                continue
            a = word(b, 1024 + (d - 1) * 64 + 4)
            while a:
                o = 1024 + (a - 1) * 64
                start = b[o + 11] * 60 + b[o + 10]
                end = b[o + 13] * 60 + b[o + 12]
                raw = b[o + 14:o + 64].split(b"\0")[0]
                found.append((first + datetime.timedelta(days=i), start,
                              end if end > start else None, text_of(raw), bool(b[o + 2] & 1)))
                a = word(b, o + 4)
    found.sort(key=lambda x: (x[0], x[1]))  # stable: equal times in file order
    return found


def agenda(folder):
    for date, start, end, text, marked in appointments(folder):
        time = "%02d:%02d" % divmod(start, 60)
        if end is not None:
            time += "-%02d:%02d" % divmod(end, 60)
        print("%s %s%s%s" % (date.isoformat(), time, " * " if marked else "    ", text))


def ics(path, folder):
    import icalendar
    calendar = icalendar.Calendar.from_ical(open(path, "rb").read())
    assert str(calendar["VERSION"]) == "2.0", calendar["VERSION"]
    assert "zol-calendar" in str(calendar["PRODID"])
    events = [c for c in calendar.walk() if c.name == "VEVENT"]
    want = appointments(folder)
    assert len(events) == len(want), (len(events), len(want))
    uids = set()
    for event, (date, start, end, text, marked) in zip(events, want):
        where = "%s %s %r" % (date, start, text)
        dtstart = event["DTSTART"].dt
        assert dtstart.tzinfo is None, where  # floating
        assert dtstart == datetime.datetime.combine(date, datetime.time(*divmod(start, 60))), where
        if end is None:
            assert "DTEND" not in event, where
        else:
            assert event["DTEND"].dt == datetime.datetime.combine(date, datetime.time(*divmod(end, 60))), where
        assert str(event["SUMMARY"]) == text, (where, str(event["SUMMARY"]))
        assert (str(event.get("X-ZOL-MARKED", "")) == "TRUE") == marked, where
        categories = event.get("CATEGORIES")
        assert (categories is not None and "Marked" in categories.to_ical().decode()) == marked, where
        assert event["DTSTAMP"].dt.tzinfo is not None, where
        uids.add(str(event["UID"]))
    assert len(uids) == len(events), "UIDs repeat"
    print("%d events" % len(events))


def counts(folder):
    years = {}
    for date, start, end, text, marked in appointments(folder):
        c = years.setdefault(date.year, [0, set(), 0])
        c[0] += 1
        c[1].add(date)
        c[2] += marked
    for year in sorted(years):
        c = years[year]
        print("%04d: %d appointment%s on %d day%s, %d marked" % (
            year, c[0], "" if c[0] == 1 else "s", len(c[1]), "" if len(c[1]) == 1 else "s", c[2]))


def put16(b, at, value):
    b[at:at + 2] = bytes([value & 0xFF, value >> 8])


def day_number(date):
    return (date - datetime.date(1922, 1, 1)).days


def month_file(path, days):
    """days: [(date, [line bytes...])]: the old format, one block a day."""
    b = bytearray(128)
    for k, (date, lines) in enumerate(days):
        # Old day numbers are 16-bit: from 7 June 2079 on they wrap, as calmove
        # takes them; that day itself would be 0, the end of the list.
        put16(b, 4 * k, (day_number(date) + 8035) & 0xFFFF)
        put16(b, 4 * k + 2, len(b))
        block = b"".join(l + b"\0" for l in lines) + b"\x1a"
        b += block.ljust(128, b" ")
    open(path, "wb").write(bytes(b))


FORMS = [b"10:30 Meeting", b"9:00 Pay rent", b"Dentist 2:15pm", b"12:00 am Breakfast",
         b"12:30 PM Lunch", b"9:00 A.M. Dentist", b"10 : 30, Board", b"9:5 x", b"24:00 x",
         b"123:45 x", b"@10:30 Marked", b"@@7:15 Twice marked", b"10:30 Meeting",
         b"10:30 Meeting again", b"8:00 " + b"L" * 60, b"No time", b"10:30",
         b"11:00 \xc9\xcd\xbb \x82t\x82 \x01\x07\x1b \x7f 100%"]


def year_file(path, year, entries):
    """entries: [(date, start, end, marked, text bytes)], one day record a date."""
    b = bytearray(1024)
    put16(b, 0, 0x9119)
    put16(b, 10, year)
    first = datetime.date(year, 1, 1)
    put16(b, 12, day_number(first))
    records = []
    by_day = {}
    for e in entries:
        by_day.setdefault(e[0], []).append(e)
    for date, list_ in sorted(by_day.items()):
        day_record = len(records) + 1
        records.append(None)
        put16(b, 14 + 2 * (date - first).days, day_record)
        numbers = list(range(len(records) + 1, len(records) + 1 + len(list_)))
        r = bytearray(64)
        put16(r, 0, 0x9219)
        put16(r, 4, numbers[0])
        put16(r, 6, day_number(date))
        records[day_record - 1] = r
        for k, (_, start, end, marked, text) in enumerate(list_):
            a = bytearray(64)
            put16(a, 0, 0x9319)
            a[2] = 1 if marked else 0
            put16(a, 4, numbers[k + 1] if k + 1 < len(numbers) else 0)
            put16(a, 6, day_number(date))
            a[10], a[11], a[12], a[13] = start % 60, start // 60, end % 60, end // 60
            a[14:14 + len(text)] = text
            records.append(a)
    put16(b, 8, len(records))
    open(path, "wb").write(bytes(b) + b"".join(records))


def fixture(folder):
    d = datetime.date
    month_file(os.path.join(folder, "AP031990.ZOL"),
               [(d(1990, 3, 5), FORMS), (d(1990, 3, 6), [b"8:00 Breakfast", b"8:00 Breakfast"]),
                (d(1991, 1, 1), [b"7:45 New year from 1990's file"])])
    month_file(os.path.join(folder, "AP011991.ZOL"), [(d(1991, 1, 1), [b"7:45 New year"])])
    for year in (2024, 2079):
        for month in range(1, 13):
            days = []
            day = d(year, month, 1)
            while day.month == month:
                if (day_number(day) + 8035) & 0xFFFF == 0:
                    day += datetime.timedelta(days=1)
                    continue
                days.append((day, [b"%d:%02d Day %s" % (day.day % 24, day.day, day.isoformat().encode())]))
                day += datetime.timedelta(days=1)
            month_file(os.path.join(folder, "AP%02d%04d.ZOL" % (month, year)), days)
    year_file(os.path.join(folder, "AP2030.ZOL"), 2030, [
        (d(2030, 3, 14), 10 * 60, 11 * 60 + 30, False, b"Meeting with the board"),
        (d(2030, 3, 14), 10 * 60, 11 * 60 + 30, True, b"Marked meeting"),
        (d(2030, 3, 14), 12 * 60, 9 * 60, False, b"End before the start"),
        (d(2030, 12, 31), 23 * 60, 23 * 60 + 59, True, b"Year's end"),
        # Entry 365 of a common year: 1 January of the next, between the
        # next file's appointments of that day.
        (d(2031, 1, 1), 6 * 60, 0, False, b"Next year's first day"),
        (d(2031, 1, 1), 7 * 60, 0, False, b"Equal time, the earlier file"),
    ])
    year_file(os.path.join(folder, "AP2031.ZOL"), 2031, [
        (d(2031, 1, 1), 5 * 60, 0, False, b"First"),
        (d(2031, 1, 1), 7 * 60, 0, False, b"Equal time, the later file"),
    ])


def record(magic, next_, day, start=0, text=b""):
    r = bytearray(64)
    put16(r, 0, magic)
    put16(r, 4, next_)
    put16(r, 6, day)
    r[10], r[11] = start % 60, start // 60
    r[14:14 + len(text)] = text
    return r


# AP2031.ZOL: 3 January (records 1-2) is sound, 2 January (records 3-5) has
# the list that CASE damages: its day record, "First" and "Second".
def damaged_file(path, case):
    jan2, jan3 = day_number(datetime.date(2031, 1, 2)), day_number(datetime.date(2031, 1, 3))
    records = [record(0x9219, 2, jan3), record(0x9319, 0, jan3, 9 * 60, b"Sound day"),
               record(0x9219, 4, jan2), record(0x9319, 5, jan2, 8 * 60, b"First"),
               record(0x9319, 0, jan2, 9 * 60, b"Second")]
    if case == "loop":
        put16(records[4], 4, 4)
    elif case == "past the end":
        put16(records[3], 4, 999)
    elif case == "appointment magic":
        put16(records[4], 0, 0x1234)
    elif case == "day magic":
        put16(records[2], 0, 0x1234)
    elif case == "day mismatch":
        put16(records[4], 6, jan2 + 40)
    elif case == "chain":
        # 60,000 appointments on one day, the last leading back to the first.
        records = records[:3]
        for k in range(60000):
            records.append(record(0x9319, 4 + k + 1, jan2, 10 * 60, b"Chain"))
        put16(records[-1], 4, 4)
    b = bytearray(1024)
    put16(b, 0, 0 if case == "file magic" else 0x9119)
    put16(b, 8, len(records))
    put16(b, 10, 2032 if case == "misdated year" else 2031)
    put16(b, 12, day_number(datetime.date(2032 if case == "misdated first day" else 2031, 1, 1)))
    put16(b, 14 + 2 * 1, 3)
    put16(b, 14 + 2 * 2, 1)
    data = bytes(b) + b"".join(records)
    if case == "truncated":
        data = data[:1024 + 4 * 64 + 10]  # in the middle of "Second"
    with open(path, "wb") as f:
        f.write(data)
        if case == "too large":
            f.truncate(4195265)
        elif case == "sparse":
            f.truncate(1 << 34)


def damaged(folder, case):
    year_file(os.path.join(folder, "AP2030.ZOL"), 2030, [
        (datetime.date(2030, 6, 1), 12 * 60, 0, False, b"Before the damage")])
    damaged_file(os.path.join(folder, "AP2031.ZOL"), case)
    year_file(os.path.join(folder, "AP2032.ZOL"), 2032, [
        (datetime.date(2032, 6, 1), 12 * 60, 0, False, b"After the damage")])


def big(path, claimed):
    """A year file of about 4 MiB (65,514 records: 178 appointments on each
    of 366 days) whose header says claimed."""
    first = datetime.date(claimed, 1, 1)
    year_file(path, claimed, [(first + datetime.timedelta(days=k), 8 * 60 + n, 0, False, b"Big %d" % n)
                              for k in range(366) for n in range(178)])


def texts(folder, hexes, year=2030):
    year_file(os.path.join(folder, "AP%04d.ZOL" % year), year, [
        (datetime.date(year, 1, 1) + datetime.timedelta(days=k), 600, 0, False, bytes.fromhex(h))
        for k, h in enumerate(hexes)])


if __name__ == "__main__":
    {"fixture": lambda: fixture(sys.argv[2]), "agenda": lambda: agenda(sys.argv[2]),
     "counts": lambda: counts(sys.argv[2]), "ics": lambda: ics(sys.argv[2], sys.argv[3]),
     "damaged": lambda: damaged(sys.argv[2], sys.argv[3]),
     "big": lambda: big(sys.argv[2], int(sys.argv[3])),
     "texts": lambda: texts(sys.argv[2], sys.argv[3:]),
     "texts-of": lambda: texts(sys.argv[3], sys.argv[4:], int(sys.argv[2]))}[sys.argv[1]]()
