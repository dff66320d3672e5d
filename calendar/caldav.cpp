// The CalDAV push through libcurl: one easy handle a collection, so that
// its requests share one kept-alive connection where the server keeps it.
#include "calendar/caldav.h"
#include <curl/curl.h>
#include <strings.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include "calendar/ics.h"
#include "calendar/vdir.h"

// Pushes calendar events to a CalDAV collection and reconciles them with what it already holds.
// caldav_start fills the file-wide settings that request reads, so it has to come first.
// caldav_open then loads the collection's remote map, caldav_event compares an event with that map
// and marks its entry seen, and caldav_finish deletes this program's entries left unmarked.
// Transfers all go through request, whose Reply carries either an HTTP status or a failure text.
// Outcomes are counted in the collection and again in caldav_counts, and failures leave a text in
// problems.
CaldavCounts caldav_counts;

namespace {

// Shared by all collections: caldav_start writes it once and request copies it into the handle
// before each transfer. An empty cacert leaves libcurl's default CA store in use.
struct Settings {
    std::string login, password, cacert;
    bool has_login = false;
    long timeout = 30;
};
Settings settings;

// Asks for the ETag and the full text of every calendar object in one answer, so that caldav_open
// can hash the events without a GET for each. The bare VCALENDAR filter sets no further condition.
const char report_body[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<C:calendar-query xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
    "<D:prop><D:getetag/><C:calendar-data/></D:prop>"
    "<C:filter><C:comp-filter name=\"VCALENDAR\"/></C:filter></C:calendar-query>\n";

std::string xml_escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Works on unsigned bytes, so UTF-8 text gives valid table indexes: the bytes C3 A9 become
// "%C3%A9". A slash is encoded too, which keeps a name within one path segment.
std::string percent_encoded(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~';
        if (keep) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Only a percent sign followed by two hex digits is decoded; anything else, such as a lone "%4" at
// the end, is copied as it stands. The digit test also keeps std::stoi from throwing.
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(uint8_t(text[i + 1])) &&
            std::isxdigit(uint8_t(text[i + 2]))) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The host of an http(s) URL.
std::string host_of(const std::string& url) {
    // Without a scheme the host is taken to start at 0. The port is cut off because the result is
    // compared with the machine names of a netrc file.
    size_t at = url.find("://");
    at = at == std::string::npos ? 0 : at + 3;
    size_t end = url.find_first_of(":/?#", at);
    return url.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// XML text with its entities (and CDATA) as the characters they stand for.
std::string xml_text(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text.compare(i, 9, "<![CDATA[") == 0) {
            size_t end = text.find("]]>", i + 9);
            if (end == std::string::npos) end = text.size();
            out.append(text, i + 9, end - i - 9);
            // The loop's own i++ completes the step over the three characters of "]]>". For
            // "<![CDATA[a]]>" the content is at 9, end is 10, i becomes 12 and the next pass
            // starts at 13. An unterminated section runs to the end of the text.
            i = end + 2;
            continue;
        }
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        size_t end = text.find(';', i);
        // An ampersand with no semicolon anywhere after it is kept as a plain character.
        if (end == std::string::npos) {
            out += text[i];
            continue;
        }
        std::string entity = text.substr(i + 1, end - i - 1);
        unsigned long code = 0;
        if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "amp")
            out += '&';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            // Numeric references are hex after "#x", otherwise decimal. For "&#xE9;" the code is
            // 233, which takes the two-byte form: C0 | 3 gives C3 and 80 | 41 gives A9.
            code = entity[1] == 'x' ? std::strtoul(entity.c_str() + 2, nullptr, 16)
                                    : std::strtoul(entity.c_str() + 1, nullptr, 10);
            // as UTF-8
            if (code < 0x80) {
                out += char(code);
            } else if (code < 0x800) {
                out += char(0xC0 | (code >> 6));
                out += char(0x80 | (code & 63));
            } else if (code < 0x10000) {
                out += char(0xE0 | (code >> 12));
                out += char(0x80 | ((code >> 6) & 63));
                out += char(0x80 | (code & 63));
            } else {
                out += char(0xF0 | (code >> 18));
                out += char(0x80 | ((code >> 12) & 63));
                out += char(0x80 | ((code >> 6) & 63));
                out += char(0x80 | (code & 63));
            }
        } else {
            // An entity that is not known here is passed through unchanged, from its ampersand to
            // its semicolon.
            out.append(text, i, end - i + 1);
        }
        i = end;
    }
    return out;
}

// The next element of that local name (any prefix) from at: its content,
// and at moved past its end; false when there is none.
bool element(const std::string& xml, size_t* at, const char* local, std::string* content) {
    // A plain text scan, not a parser. It moves from one '<' to the next, passes over closing
    // tags, declarations and comment openings, and compares the name after any prefix. On failure
    // *at and *content stay as they were.
    for (size_t i = *at; (i = xml.find('<', i)) != std::string::npos; i++) {
        size_t name = i + 1;
        if (name < xml.size() && (xml[name] == '/' || xml[name] == '?' || xml[name] == '!'))
            continue;
        size_t end_name = xml.find_first_of(" \t\r\n/>", name);
        if (end_name == std::string::npos) return false;
        std::string tag = xml.substr(name, end_name - name);
        size_t colon = tag.find(':');
        if (tag.compare(colon == std::string::npos ? 0 : colon + 1, std::string::npos, local) != 0)
            continue;
        size_t open_end = xml.find('>', end_name);
        if (open_end == std::string::npos) return false;
        if (xml[open_end - 1] == '/') { // empty
            content->clear();
            *at = open_end + 1;
            return true;
        }
        // The closing tag must carry the same prefix as the opening one but none of its
        // attributes, so it is built from tag. The first such closing tag after the opening one
        // ends the element.
        std::string close = "</" + tag + ">";
        size_t close_at = xml.find(close, open_end);
        if (close_at == std::string::npos) return false;
        *content = xml.substr(open_end + 1, close_at - open_end - 1);
        *at = close_at + close.size();
        return true;
    }
    return false;
}

// libcurl delivers a body in pieces that are not null-terminated, so they are appended by length.
// Returning any other number than the bytes received would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// When the transfer fails, status stays 0, so the callers' tests for particular status codes fall
// through to their error branches without a separate check.
struct Reply {
    long status = 0;
    std::string body, etag;
    std::string failure;    // the transfer's, where there was no reply
    bool untrusted = false; // the server's certificate was refused
};

size_t header_line(char* data, size_t size, size_t count, void* out) {
    std::string line(data, size * count);
    if (line.size() > 5 && strncasecmp(line.c_str(), "etag:", 5) == 0) {
        std::string value = line.substr(5);
        size_t a = value.find_first_not_of(" \t"), b = value.find_last_not_of(" \t\r\n");
        static_cast<Reply*>(out)->etag = a == std::string::npos ? "" : value.substr(a, b - a + 1);
    }
    return size * count;
}

// Performs one blocking request on the collection's handle, which caldav_open must have created.
// Several options hold pointers to locals or arguments (body, list, reply, error), so these must
// live until curl_easy_perform returns.
Reply request(CaldavCollection* c, const char* method, const std::string& url,
              const std::string& body, const std::vector<std::string>& headers) {
    CURL* curl = static_cast<CURL*>(c->curl);
    Reply reply;
    // Resetting clears the options of the previous request, including its body and its pointers to
    // dead locals, but keeps the open connection for reuse.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L); // a redirect is an answer, not followed
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, settings.timeout);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, settings.timeout);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.cacert.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.cacert.c_str());
    if (settings.has_login) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, settings.login.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "zol-calendar");
    // CURLOPT_POSTFIELDS makes libcurl send a body, while CURLOPT_CUSTOMREQUEST replaces the
    // method name. A PUT takes this path even with an empty body; a DELETE without one sends none.
    if (!body.empty() || std::strcmp(method, "PUT") == 0) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    struct curl_slist* list = nullptr;
    for (const std::string& h : headers) list = curl_slist_append(list, h.c_str());
    // A header name with nothing after the colon removes that header, so libcurl does not wait for
    // a "100 Continue" before sending a larger body.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header_line);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    CURLcode rc = curl_easy_perform(curl);
    // libcurl does not copy the header list, so it can be freed only after the transfer.
    curl_slist_free_all(list);
    if (rc != CURLE_OK) {
        // The error buffer has the more detailed text but may be left empty, in which case the
        // general text for the code is used.
        reply.failure = error[0] ? error : curl_easy_strerror(rc);
        reply.untrusted = rc == CURLE_PEER_FAILED_VERIFICATION;
        return reply;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    return reply;
}

// An answer's text for an error line: "HTTP 401 (the login was refused)".
std::string status_text(const Reply& r) {
    // A refused certificate sets failure as well, so this test has to come before the general one.
    if (r.untrusted) return "the certificate is not trusted (" + r.failure + ")";
    if (!r.failure.empty()) return "no answer (" + r.failure + ")";
    std::string text = "HTTP " + std::to_string(r.status);
    if (r.status == 401) text += " (the login was refused)";
    if (r.status == 403) text += " (refused to this login)";
    if (r.status >= 300 && r.status < 400) text += " (a redirect, not followed)";
    if (r.status == 412) text += " (changed on the server meanwhile)";
    return text;
}

// Whether a calendar's text holds the UID; its first UID line.
std::string uid_of(const std::string& text) {
    // Folding first gives the text a known line form, in which a long UID may run over several
    // lines. Each following line that begins with a space continues the UID, and the line break
    // and that space are dropped.
    std::string folded = ics_fold(text);
    size_t at = folded.find("\r\nUID:");
    if (at == std::string::npos) return {};
    // Steps over the six characters of the line break and "UID:".
    at += 6;
    std::string uid;
    while (true) {
        size_t end = folded.find("\r\n", at);
        uid.append(folded, at, end - at);
        at = end + 2;
        if (at >= folded.size() || folded[at] != ' ') break;
        at++;
    }
    return uid;
}

} // namespace

CaldavCollection::~CaldavCollection() {
    if (curl) curl_easy_cleanup(static_cast<CURL*>(curl));
}

bool caldav_netrc_login(const std::string& netrc, const std::string& host, std::string* login,
                        std::string* password) {
    std::vector<std::string> tokens;
    std::string token;
    // Runs one position past the end and reads a blank there, so that a last token without
    // trailing white space is stored too.
    for (size_t i = 0; i <= netrc.size(); i++) {
        char c = i < netrc.size() ? netrc[i] : ' ';
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            if (!token.empty()) tokens.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    bool found = false, matching = false, any = false;
    std::string l, p;
    for (size_t i = 0; i < tokens.size(); i++) {
        const std::string& t = tokens[i];
        if (t == "machine" || t == "default") {
            // The next entry's keyword ends the matching one, so the first match wins. A "default"
            // entry matches any host and therefore hides whatever follows it.
            if (matching) break;
            bool is_default = t == "default";
            matching = is_default || (i + 1 < tokens.size() && tokens[i + 1] == host);
            if (!is_default) i++;
            if (matching) l.clear(), p.clear();
        } else if ((t == "login" || t == "password" || t == "account") && i + 1 < tokens.size()) {
            if (matching && t == "login") l = tokens[i + 1];
            if (matching && t == "password") p = tokens[i + 1];
            any = any || matching;
            // Skips the value, so that a password that reads "machine" or "login" is not taken for
            // a keyword.
            i++;
        }
    }
    found = matching && any;
    if (found) *login = l, *password = p;
    return found;
}

std::vector<CaldavResponse> caldav_multistatus(const std::string& xml) {
    std::vector<CaldavResponse> out;
    std::string response;
    for (size_t at = 0; element(xml, &at, "response", &response);) {
        CaldavResponse r;
        // The search position goes back to 0 before each property, since a server may give them in
        // any order. A property that is absent leaves its field empty.
        size_t k = 0;
        std::string value;
        if (element(response, &k, "href", &value)) r.href = xml_text(value);
        k = 0;
        if (element(response, &k, "getetag", &value)) r.etag = xml_text(value);
        k = 0;
        if (element(response, &k, "calendar-data", &value)) r.data = xml_text(value);
        out.push_back(r);
    }
    return out;
}

const char* caldav_start(const char* pattern, const std::string& netrc, const char* cacert,
                         long timeout) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return "libcurl could not start";
    settings.timeout = timeout;
    if (cacert) settings.cacert = cacert;
    // host_of takes the host from the pattern before {user} is filled in, so one login serves all
    // the collections of the run.
    settings.has_login =
        caldav_netrc_login(netrc, host_of(pattern), &settings.login, &settings.password);
    return nullptr;
}

std::string caldav_url(const char* pattern, const std::string& name) {
    std::string url = pattern, encoded = percent_encoded(name);
    // The loop ends because the encoded name cannot contain "{user}" again: its braces would have
    // become %7B and %7D.
    for (size_t at; (at = url.find("{user}")) != std::string::npos;) url.replace(at, 6, encoded);
    if (url.back() != '/') url += '/';
    return url;
}

std::string caldav_open(CaldavCollection* c, const std::string& url,
                        const std::string& display_name) {
    c->url = url;
    c->curl = curl_easy_init();
    if (!c->curl) return url + ": libcurl could not start";
    const std::vector<std::string> xml = {"Content-Type: application/xml; charset=utf-8",
                                          "Depth: 1"};
    Reply r = request(c, "REPORT", url, report_body, xml);
    // Nothing is there yet, so the collection is made. remote stays empty, and every event that
    // follows is sent as new.
    if (r.status == 404) {
        std::string body =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<C:mkcalendar xmlns:D=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
            "<D:set><D:prop><D:displayname>" +
            xml_escaped(display_name) + "</D:displayname></D:prop></D:set></C:mkcalendar>\n";
        Reply made = request(c, "MKCALENDAR", url, body, {xml[0]});
        if (made.status != 201)
            return url + ": cannot make the collection: " + status_text(made) +
                   (made.failure.empty() && made.status != 401 && made.status != 403
                        ? ", not a CalDAV server"
                        : "");
        return {};
    }
    // 207 Multi-Status is the answer to a successful REPORT; the guess that this is no CalDAV
    // collection is added only where the status does not already explain itself.
    if (r.status != 207)
        return url + ": " + status_text(r) +
               (r.failure.empty() && r.status != 401 && r.status != 403 &&
                        !(r.status >= 300 && r.status < 400)
                    ? ", not a CalDAV collection"
                    : "");
    for (const CaldavResponse& response : caldav_multistatus(r.body)) {
        std::string href = response.href;
        while (!href.empty() && href.back() == '/') href.pop_back();
        std::string name = percent_decoded(href.substr(href.rfind('/') + 1));
        if (name.empty() || response.data.empty()) continue; // the collection itself
        CaldavResource resource{response.etag, 0, false, false};
        std::string uid = uid_of(response.data);
        // Both conditions are needed: caldav_event and caldav_finish rebuild the URL from the UID,
        // which works only where the resource is named after it.
        resource.ours = vdir_our_uid(uid) && uid + ".ics" == name;
        if (resource.ours) resource.hash = vdir_hash(ics_canonical(response.data));
        c->remote[name] = resource;
    }
    return {};
}

void caldav_event(CaldavCollection* c, const std::string& uid, const std::string& text) {
    std::string name = uid + ".ics";
    std::vector<std::string> headers = {"Content-Type: text/calendar; charset=utf-8"};
    auto found = c->remote.find(name);
    if (found != c->remote.end()) {
        CaldavResource& r = found->second;
        // Set before anything can fail, so an event whose PUT is refused is still not deleted by
        // caldav_finish.
        r.seen = true;
        if (!r.ours) {
            c->counts.failed++;
            caldav_counts.failed++;
            c->problems.push_back(c->url + name + ": not an event of this program's, left alone");
            return;
        }
        // Both sides pass through ics_canonical before hashing, so the comparison is between texts
        // in the same form, not between the raw bytes sent and received.
        if (r.hash == vdir_hash(ics_canonical(text))) {
            c->counts.unchanged++;
            caldav_counts.unchanged++;
            return;
        }
        // The server replaces the event only if it still has the ETag from the REPORT. Otherwise
        // it answers 412, which is counted as failed and leaves the other change in place.
        headers.push_back("If-Match: " + r.etag);
    } else {
        // Lets the PUT create the resource but not overwrite one that appeared under this name
        // since the REPORT.
        headers.push_back("If-None-Match: *");
    }
    Reply reply = request(c, "PUT", c->url + percent_encoded(uid) + ".ics", text, headers);
    if (reply.status == 201 || reply.status == 204 || reply.status == 200) {
        c->counts.sent++;
        caldav_counts.sent++;
    } else {
        c->counts.failed++;
        caldav_counts.failed++;
        c->problems.push_back(c->url + name + ": " + status_text(reply));
    }
}

void caldav_finish(CaldavCollection* c, bool remove) {
    // Without a complete read, an unmarked event may simply not have been read, so nothing is
    // deleted.
    if (!remove) return;
    for (auto& [name, r] : c->remote) {
        if (!r.ours || r.seen) continue;
        // Cuts off ".ics"; an entry marked ours always has that ending, because caldav_open
        // compared its name with the UID plus ".ics".
        std::string uid = name.substr(0, name.size() - 4);
        Reply reply = request(c, "DELETE", c->url + percent_encoded(uid) + ".ics", {},
                              {"If-Match: " + r.etag});
        // 404 counts as deleted, since the event is already gone.
        if (reply.status == 204 || reply.status == 200 || reply.status == 404) {
            c->counts.deleted++;
            caldav_counts.deleted++;
        } else {
            c->counts.failed++;
            caldav_counts.failed++;
            c->problems.push_back(c->url + name + ": cannot delete: " + status_text(reply));
        }
    }
}
