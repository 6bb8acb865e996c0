// A pseudo-terminal in raw mode whose library side is linked under a name
// ("folder/COM3"), so the serial layer opens it as a port.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace modsim {

// How the library's side has set the line up, as `stty` shows it.
struct LineSettings {
    unsigned baud = 0; // 0: a rate the table below does not know
    int dataBits = 0;
    int stopBits = 0;
    char parity = 'N'; // 'N', 'O' or 'E'
    bool operator==(const LineSettings&) const = default;
};

class Terminal {
  public:
    explicit Terminal(std::string link) : link_(std::move(link)) {}
    ~Terminal() { Close(); }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Makes a fresh terminal and links it; false on failure.
    bool Open();
    // Closes the terminal; the library's side hangs up once no poll holds it
    // any more. The link stays.
    void Close();
    void Unlink() const;
    bool IsOpen() const { return master_ >= 0; }
    int Fd() const { return master_; }
    const std::string& Link() const { return link_; }
    // Non-blocking; 0 or less when nothing came.
    ssize_t Read(char* buffer, size_t size) const;
    // Writes as much of `bytes` as the terminal takes; the count written.
    size_t Write(const std::string& bytes) const;
    // Bytes the library's side has received and not read yet. What was
    // written here gets there a little later: the kernel passes it on.
    int WaitingThere() const;
    // Waits (real time, at most `boundMs`) until `count` bytes wait there.
    bool AwaitThere(int count, int boundMs) const;
    // The line's settings, as the library's side last set them; false when
    // the terminal is closed.
    bool Settings(LineSettings& out) const;

  private:
    std::string link_;
    int master_ = -1;
    int slaveKeep_ = -1; // held so the master never sees a closed slave side
};

} // namespace modsim
