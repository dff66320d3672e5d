// The DOS devices: NUL, PRN, LPT1 to LPT3 (to a host file, or to the
// spooler `lp`), and the devices that do not open.
#include "tests/platform/dos/dos_fixture.h"

class DosDevices : public DosFixture {
  protected:
    std::string saved_path = getenv("PATH") ? getenv("PATH") : "";

    void TearDown() override {
        setenv("PATH", saved_path.c_str(), 1);
        DosFixture::TearDown();
    }

    // A stand-in `lp` in its own folder, first on PATH: it records its
    // arguments and what it reads, and exits with status.
    void fake_lp(int status = 0) {
        make_dir("bin");
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + host("lp.args") +
                             "'\ncat > '" + host("lp.data") + "'\nexit " + std::to_string(status) +
                             "\n";
        make_file("bin/lp", script, 0755);
        setenv("PATH", (host("bin") + ":" + saved_path).c_str(), 1);
    }

    int print(const char* name, const std::string& text, unsigned mode = DOS_WRITE | DOS_TEXT) {
        uint16_t h;
        int rc = dos_create(name, 0, mode, &h);
        if (rc != DOS_OK) return rc;
        unsigned done;
        rc = dos_write(h, text.data(), unsigned(text.size()), &done);
        int closed = dos_close(h);
        return rc != DOS_OK ? rc : closed;
    }
};

TEST_F(DosDevices, NulDiscardsUnderEverySpelling) {
    make_dir("SUB");
    for (const char* name : {"NUL", "nul", "NUL:", "NUL.TXT", "C:\\SUB\\NUL", "SUB\\nul.doc"}) {
        uint16_t h;
        ASSERT_EQ(dos_create(name, 0, DOS_WRITE, &h), DOS_OK) << name;
        unsigned done;
        EXPECT_EQ(dos_write(h, "gone", 4, &done), DOS_OK);
        EXPECT_EQ(done, 4u);
        EXPECT_EQ(dos_close(h), DOS_OK);
        ASSERT_EQ(dos_open(name, DOS_READ, &h), DOS_OK) << name;
        char c;
        EXPECT_EQ(dos_read(h, &c, 1, &done), DOS_OK);
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(dos_close(h), DOS_OK);
    }
    EXPECT_EQ(listing_size(), 1u);
    uint16_t h;
    EXPECT_EQ(dos_open("NODIR\\NUL", DOS_WRITE, &h), DOS_PATH_NOT_FOUND);
    EXPECT_EQ(dos_delete("NUL"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_mkdir("NUL"), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_rename("NUL", "X.TXT"), DOS_ACCESS_DENIED);
}

TEST_F(DosDevices, PrintersToHostFiles) {
    setenv("DOSDEVICE_LPT1", host("lpt1.out").c_str(), 1);
    setenv("DOSDEVICE_LPT2", host("lpt2.out").c_str(), 1);
    ASSERT_TRUE(dos_init());
    EXPECT_EQ(print("LPT1", "one\n"), DOS_OK);
    EXPECT_EQ(print("PRN", "two\n"), DOS_OK);
    EXPECT_EQ(print("lpt1:", "three\n"), DOS_OK);
    EXPECT_EQ(print("C:\\LPT2.TXT", "four\n"), DOS_OK);
    EXPECT_EQ(host_contents("lpt1.out"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(host_contents("lpt2.out"), "four\r\n");
    uint16_t h;
    unsetenv("DOSDEVICE_LPT1");
    unsetenv("DOSDEVICE_LPT2");
    setenv("DOSDEVICE_LPT3", host("nodir/lpt3").c_str(), 1);
    ASSERT_TRUE(dos_init());
    EXPECT_EQ(dos_create("LPT3", 0, DOS_WRITE, &h), DOS_ACCESS_DENIED);
    unsetenv("DOSDEVICE_LPT3");
}

TEST_F(DosDevices, TheDefaultPrinterThroughLp) {
    fake_lp();
    ASSERT_TRUE(dos_init());
    EXPECT_EQ(print("LPT1", "page; rm -rf /\n"), DOS_OK);
    EXPECT_EQ(host_contents("lp.data"), "page; rm -rf /\r\n");
    EXPECT_EQ(host_contents("lp.args"), "-s\n");
}

TEST_F(DosDevices, NoPrinterToReach) {
    setenv("PATH", host("empty").c_str(), 1);
    ASSERT_TRUE(dos_init());
    uint16_t h;
    EXPECT_EQ(dos_create("LPT1", 0, DOS_WRITE | DOS_TEXT, &h), DOS_ACCESS_DENIED);
    EXPECT_EQ(dos_open("PRN", DOS_WRITE, &h), DOS_ACCESS_DENIED);
    // A spooler that fails after reading: the close reports it.
    fake_lp(1);
    EXPECT_EQ(print("LPT2", "lost\n"), DOS_ACCESS_DENIED);
    // A spooler that finds no printer and ends at once: the open fails (or,
    // on a machine too slow to see it end in time, the close).
    make_file("bin/lp", "#!/bin/sh\nexit 1\n", 0755);
    int rc = dos_create("LPT3", 0, DOS_WRITE, &h);
    if (rc == DOS_OK)
        EXPECT_EQ(dos_close(h), DOS_ACCESS_DENIED);
    else
        EXPECT_EQ(rc, DOS_ACCESS_DENIED);
}

TEST_F(DosDevices, DevicesThatDoNotOpen) {
    for (const char* name : {"CON", "AUX", "COM1", "COM2", "COM3", "COM4", "con:", "aux.txt"}) {
        uint16_t h;
        EXPECT_EQ(dos_open(name, DOS_WRITE, &h), DOS_ACCESS_DENIED) << name;
        EXPECT_EQ(dos_create(name, 0, DOS_WRITE, &h), DOS_ACCESS_DENIED) << name;
    }
    EXPECT_EQ(listing_size(), 0u);
}
