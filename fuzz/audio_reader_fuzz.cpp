// The audio reader with the receiver behind it, on any file: the first byte chooses the
// line's frame and the modem's options, the rest is the file. A file libsndfile refuses is a
// pc::UserError; one it takes is demodulated to its end, with characters in time order that
// carry only the frame's data bits and LSR error bits.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "pc/uart_registers.h"
#include "pc/user_error.h"
#include "tu/afsk_receiver.h"
#include "tu/audio_file_reader.h"

namespace {

// The input as a file that libsndfile can open by name, without touching the disk.
class MemoryFile {
  public:
    MemoryFile(const std::uint8_t* data, std::size_t size)
        : descriptor_(memfd_create("fuzz-audio", 0)) {
        FUZZ_CHECK(descriptor_ >= 0);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(descriptor_, data + done, size - done);
            FUZZ_CHECK(n > 0);
            done += static_cast<std::size_t>(n);
        }
    }
    ~MemoryFile() { ::close(descriptor_); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(descriptor_); }

  private:
    int descriptor_;
};

constexpr double bauds[] = {45.45, 50, 74.2, 110};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t options = data[0];
    const MemoryFile file(data + 1, size - 1);

    tu::Frame frame;
    frame.baud = bauds[options & 3];
    const bool ascii = frame.baud > 100;
    frame.dataBits = ascii ? 7 : 5;
    frame.parity = ascii ? pc::Parity::space : pc::Parity::none;
    frame.stopHalfBits = ascii ? 4 : 3;
    tu::Settings settings;
    settings.reverse = options & 0x04;
    settings.autoMark = options & 0x08;
    settings.afc = !(options & 0x10);
    settings.squelch = !(options & 0x20);

    std::unique_ptr<tu::AudioFileReader> reader;
    try {
        reader = std::make_unique<tu::AudioFileReader>(file.path(), 8000);
    } catch (const pc::UserError&) {
        return 0;
    }
    tu::AfskReceiver receiver(settings, std::move(reader));
    receiver.setFrame(0, frame);
    // A file says how long it is; however it lies, a minute of machine time is the end.
    constexpr pc::Ticks limit = 60 * pc::ticksPerSecond;
    pc::Ticks now = 0, lastCharacter = 0;
    for (pc::Ticks next = receiver.nextEventTime(); next != pc::never && next < limit;
         next = receiver.nextEventTime()) {
        FUZZ_CHECK(next >= now);
        now = next;
        if (const auto c = receiver.runEvent(now)) {
            FUZZ_CHECK(c->time >= lastCharacter);
            FUZZ_CHECK(c->byte < (1u << frame.dataBits));
            FUZZ_CHECK((c->errors & ~pc::lsr::errors) == 0);
            lastCharacter = c->time;
        }
    }
    return 0;
}
