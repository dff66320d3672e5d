// The CalDAV push's own parsing: the collection URL of a user, the login of
// a netrc file, and a multistatus as servers write it (prefixes, entities,
// CDATA).
#include <gtest/gtest.h>
#include <string>
#include "calendar/caldav.h"

namespace {

// Fixed strings with known answers pin down the three text functions behind the push: building the
// URL, finding the login and reading the server's reply. In a pattern each {user} gives way to the
// name, percent-encoded byte by byte, so a/b?c becomes a%2Fb%3Fc and cannot add a path level or a
// query. A pattern without a final slash gains one, and a pattern without {user} ignores the name.
TEST(Caldav, UrlOfAUser) {
    struct Case {
        const char *pattern, *name, *url;
    } cases[] = {
        {"https://dav.example.org/zol/{user}/", "ANNA", "https://dav.example.org/zol/ANNA/"},
        {"https://dav.example.org/zol/{user}", "Anna Schmidt",
         "https://dav.example.org/zol/Anna%20Schmidt/"},
        {"http://h/{user}/{user}/", "a/b?c", "http://h/a%2Fb%3Fc/a%2Fb%3Fc/"},
        {"http://h/c/", "ignored", "http://h/c/"},
        {"http://h/{user}/", "J\xc3\xbcrgen", "http://h/J%C3%BCrgen/"},
    };
    for (const Case& c : cases) EXPECT_EQ(caldav_url(c.pattern, c.name), c.url) << c.name;
}

TEST(Caldav, NetrcLogin) {
    const std::string netrc =
        "machine other.example.org login x password y\n"
        "machine dav.example.org\n  login zol\n  password s3cret\n"
        "default login anon password none\n";
    std::string login, password;
    ASSERT_TRUE(caldav_netrc_login(netrc, "dav.example.org", &login, &password));
    EXPECT_EQ(login + ":" + password, "zol:s3cret");
    // No machine entry names this host, so the default entry answers. Without a default, as in the
    // next call, the result is false.
    ASSERT_TRUE(caldav_netrc_login(netrc, "elsewhere", &login, &password));
    EXPECT_EQ(login + ":" + password, "anon:none");
    EXPECT_FALSE(caldav_netrc_login("machine a login b password c", "d", &login, &password));
    EXPECT_FALSE(caldav_netrc_login("", "d", &login, &password));
}

TEST(Caldav, Multistatus) {
    const std::string xml =
        "<?xml version='1.0' encoding='utf-8'?>\n"
        "<d:multistatus xmlns:d=\"DAV:\" xmlns:cal=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:response><d:href>/zol/ANNA/</d:href><d:propstat><d:prop/></d:propstat></d:response>"
        "<d:response><d:href>/zol/ANNA/a%40zol-calendar.ics</d:href><d:propstat><d:prop>"
        "<d:getetag>&quot;e1&quot;</d:getetag>"
        "<cal:calendar-data>BEGIN:VCALENDAR&#13;\nSUMMARY:A &amp; B &lt;&#233;&gt;&#13;\n"
        "END:VCALENDAR&#13;\n</cal:calendar-data></d:prop></d:propstat></d:response>"
        "<response><href>/zol/ANNA/b.ics</href><propstat><prop><getetag>\"e2\"</getetag>"
        "<C:calendar-data xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><![CDATA[X<&>]]>"
        "</C:calendar-data></prop></propstat></response>"
        "</d:multistatus>";
    std::vector<CaldavResponse> r = caldav_multistatus(xml);
    ASSERT_EQ(r.size(), 3u);
    // The collection itself comes back as a response without calendar data; it stays in the list
    // with empty data.
    EXPECT_EQ(r[0].href, "/zol/ANNA/");
    EXPECT_EQ(r[0].data, "");
    // The href is kept as sent, its %40 not decoded.
    EXPECT_EQ(r[1].href, "/zol/ANNA/a%40zol-calendar.ics");
    EXPECT_EQ(r[1].etag, "\"e1\"");
    // Each &#13; becomes the CR before the literal LF, and &#233; becomes the two UTF-8 bytes C3
    // A9.
    EXPECT_EQ(r[1].data, "BEGIN:VCALENDAR\r\nSUMMARY:A & B <\xc3\xa9>\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(r[2].etag, "\"e2\"");
    EXPECT_EQ(r[2].data, "X<&>");
}

} // namespace
