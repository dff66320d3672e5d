"""A CalDAV client for the calendar's end-to-end tests (python3-caldav): a
collection read back as the agenda's lines, its ETags, and the changes a
user makes on her phone.

    caldav_client.py agenda URL       the events as the agenda prints them
    caldav_client.py etags URL        "NAME ETAG" of each resource
    caldav_client.py name URL         the collection's display name
    caldav_client.py phone URL        adds an event of the phone's (UID phone-1)
    caldav_client.py edit URL DATE    changes the SUMMARY of the program's
                                      event on DATE (YYYYMMDD) to "Edited on
                                      the phone"

The login comes from CALDAV_USER and CALDAV_PASSWORD.
"""
import datetime
import os
import sys
import xml.etree.ElementTree as ElementTree

import caldav


def calendar(url):
    client = caldav.DAVClient(url, username=os.environ["CALDAV_USER"],
                              password=os.environ["CALDAV_PASSWORD"])
    return client, caldav.Calendar(client=client, url=url)


def components(cal):
    for event in cal.events():
        for component in event.icalendar_instance.walk("VEVENT"):
            yield event, component


def agenda(url):
    _, cal = calendar(url)
    lines = []
    for _, e in components(cal):
        start = e["DTSTART"].dt
        time = start.strftime("%H:%M")
        if "DTEND" in e:
            time += "-" + e["DTEND"].dt.strftime("%H:%M")
        marked = str(e.get("X-ZOL-MARKED", "")) == "TRUE"
        lines.append((start, "%s %s%s%s" % (start.date().isoformat(), time, " * " if marked else "    ",
                                            str(e["SUMMARY"]))))
    for _, line in sorted(lines, key=lambda x: (x[0], x[1])):
        print(line)


def etags(url):
    client, _ = calendar(url)
    body = ('<?xml version="1.0"?><D:propfind xmlns:D="DAV:"><D:prop><D:getetag/></D:prop>'
            '</D:propfind>')
    reply = client.propfind(url, body, depth=1)
    tree = ElementTree.fromstring(reply.raw if isinstance(reply.raw, (bytes, str)) else reply.raw.read())
    found = []
    for response in tree.iter("{DAV:}response"):
        href = response.find("{DAV:}href").text
        etag = response.find(".//{DAV:}getetag")
        if etag is not None and etag.text and not href.endswith("/"):
            found.append("%s %s" % (href.rsplit("/", 1)[1], etag.text))
    for line in sorted(found):
        print(line)


def name(url):
    _, cal = calendar(url)
    print(cal.get_properties([caldav.dav.DisplayName()]).get("{DAV:}displayname"))


def phone(url):
    _, cal = calendar(url)
    cal.save_event("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//phone//EN\r\nBEGIN:VEVENT\r\n"
                   "UID:phone-1\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20300105T090000\r\n"
                   "SUMMARY:Made on the phone\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n")


def edit(url, date):
    _, cal = calendar(url)
    for event, e in components(cal):
        if str(e["UID"]).endswith("@zol-calendar") and str(e["UID"]).startswith(date):
            e["SUMMARY"] = "Edited on the phone"
            event.data = event.icalendar_instance.to_ical()
            event.save()
            print(str(e["UID"]))
            return
    sys.exit("no event of the program's")


if __name__ == "__main__":
    {"agenda": agenda, "etags": etags, "name": name, "phone": phone, "edit": edit}[sys.argv[1]](*sys.argv[2:])
