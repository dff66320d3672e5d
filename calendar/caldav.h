// A one-way push of a folder's appointments to a CalDAV collection (RFC
// 4791) through libcurl: what the collection holds is learnt with one
// REPORT, a missing collection is made with MKCALENDAR, and then each event
// is sent (If-None-Match: * when new, If-Match on the ETag seen when
// changed), left alone when unchanged, or deleted when it is gone; events
// that are not this program's are never changed or deleted.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct CaldavCounts {
    unsigned long sent, unchanged, deleted, failed;
};
extern CaldavCounts caldav_counts; // of the whole run

// A resource of the collection as the REPORT gave it.
struct CaldavResource {
    std::string etag;
    uint64_t hash; // of the event's canonical text (ours only)
    bool ours;     // UID.ics holding that UID, one of this program's
    bool seen;     // an event of the push has this name
};

struct CaldavCollection {
    void* curl = nullptr; // the connection, kept alive between requests
    std::string url;      // ends in '/'
    std::unordered_map<std::string, CaldavResource> remote; // by resource name
    CaldavCounts counts{};                                  // of this collection
    std::vector<std::string> problems;                      // error lines' texts
    CaldavCollection() = default;
    CaldavCollection(const CaldavCollection&) = delete;
    CaldavCollection& operator=(const CaldavCollection&) = delete;
    ~CaldavCollection();
};

// The run's settings: the login (from a netrc file's text, for the host of
// pattern; none where it names no entry), the CA file (or null) and the
// limit of each request in seconds.  Null, or why the run cannot push.
const char* caldav_start(const char* pattern, const std::string& netrc, const char* cacert,
                         long timeout);
// The collection's URL: pattern with each {user} as name (UTF-8),
// percent-encoded, ending in '/'.
std::string caldav_url(const char* pattern, const std::string& name);
// Opens the collection at url, made with display name where it is missing,
// and learns what it holds: empty, or the text of the error line.
std::string caldav_open(CaldavCollection* collection, const std::string& url,
                        const std::string& display_name);
// One event of the push (text a whole calendar of one event).
void caldav_event(CaldavCollection* collection, const std::string& uid, const std::string& text);
// After the last event: the events of this program's that the push did not
// name are deleted, where remove (every year file was read).
void caldav_finish(CaldavCollection* collection, bool remove);

// A netrc file's login for host: false where it names none.
bool caldav_netrc_login(const std::string& netrc, const std::string& host, std::string* login,
                        std::string* password);
// The calendar-data, ETag and href of each response of a multistatus.
struct CaldavResponse {
    std::string href, etag, data;
};
std::vector<CaldavResponse> caldav_multistatus(const std::string& xml);
