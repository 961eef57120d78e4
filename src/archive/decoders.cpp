/*
 * Decodes member data block by block: a decoder pulls compressed bytes from a source and pushes
 * plain ones into a sink, and a failure at either end stops it. LZMA, XZ and Zstandard share one
 * loop, `pump`, which calls a step function until the stream has ended. Deflate64 stands apart
 * because zlib's inflateBack9 runs its own loop and calls back for input and output. Callers get a
 * decoder by its zip method number, and `copy_bytes` fits the same signature for data that needs
 * none.
 */
#include "archive/decoders.hpp"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

// Needs zlib.h before it.
#include <infback9.h>

#include "base/scope_exit.hpp"

namespace velka::archive {
namespace {

// A damaged header may ask for a dictionary of gigabytes.
constexpr std::uint64_t LZMA_MEMORY_LIMIT = 1024 * 1024 * 1024;

Failure damaged(std::string_view method) {
    return fail("damaged {} data", method);
}

// What a decoder made of one call.
struct Progress {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool complete = false;  // the stream may end here
};

// Feeds `input`, then the source, to `step(input, output)` until neither has anything left.
template <typename Step>
Result<> pump(std::string_view input, const ByteSource& source, const ByteSink& sink, Step step) {
    std::string output(BLOCK_SIZE, '\0');
    for (bool complete = false;;) {
        // The source is asked only when the last block is used up, because its next call
        // invalidates that block.
        if (input.empty()) {
            const auto block = source();
            if (!block) return fail(block.error());
            input = *block;
        }
        // Running out of input is not enough to stop: a decoder may still hold output, so it is
        // called with empty input until it reports the end.
        if (input.empty() && complete) return {};

        const Result<Progress> progress = step(input, output);
        if (!progress) return fail(progress.error());
        complete = progress->complete;
        // No progress means that nothing more will come. After a complete stream any bytes left
        // over are ignored; before that the data was too short.
        if (progress->consumed + progress->produced == 0) {
            return complete ? Result<>() : fail("the compressed data is cut off");
        }
        input.remove_prefix(progress->consumed);
        if (auto taken = sink({output.data(), progress->produced}); !taken) return taken;
    }
}

Result<> decode_deflate64(const ByteSource& source, std::uint64_t, const ByteSink& sink) {
    // The callbacks get a single pointer, so both ends and the failure to report travel together.
    struct Ends {
        const ByteSource& source;
        const ByteSink& sink;
        Result<> result;
    } ends{source, sink, {}};

    const auto pull = [](void* context, unsigned char** data) -> unsigned {
        auto& ends = *static_cast<Ends*>(context);
        const auto block = ends.source();
        if (!block) {
            ends.result = fail(block.error());
            // For zlib no bytes means the end of the input, which makes it give up; the reason
            // waits in `result`.
            return 0;
        }
        *data = reinterpret_cast<unsigned char*>(const_cast<char*>(block->data()));
        return block->size();
    };
    const auto push = [](void* context, unsigned char* data, unsigned size) -> int {
        auto& ends = *static_cast<Ends*>(context);
        ends.result = ends.sink({reinterpret_cast<const char*>(data), size});
        // Anything but 0 makes inflateBack9 stop.
        return ends.result ? 0 : 1;
    };

    // Deflate64 reaches back up to 64 KiB, and inflateBack9 also uses this window as its output
    // buffer.
    std::vector<unsigned char> window(64 * 1024);
    z_stream stream{};
    if (inflateBack9Init(&stream, window.data()) != Z_OK) return damaged("deflate64");
    const ScopeExit end_stream([&] { inflateBack9End(&stream); });
    const int status = inflateBack9(&stream, pull, &ends, push, &ends);
    // A failure of the source or the sink also makes the status bad, so it goes first and keeps
    // its own message.
    if (ends.result && status != Z_STREAM_END) return damaged("deflate64");
    return ends.result;
}

// Runs a stream of liblzma that was just set up with the outcome `status`, and ends it.
Result<> run_lzma(lzma_stream& stream, lzma_ret status, std::string_view first_input,
                  const ByteSource& source, const ByteSink& sink) {
    const ScopeExit end_stream([&] { lzma_end(&stream); });
    if (status != LZMA_OK) return damaged("LZMA");
    return pump(first_input, source, sink,
                [&](std::string_view input, std::string& output) -> Result<Progress> {
                    // The stream must not be run again after its end. Reporting no progress here
                    // makes `pump` finish.
                    if (status == LZMA_STREAM_END) return Progress{.complete = true};
                    stream.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
                    stream.avail_in = input.size();
                    stream.next_out = reinterpret_cast<std::uint8_t*>(output.data());
                    stream.avail_out = output.size();
                    status = lzma_code(&stream, LZMA_RUN);
                    if (status != LZMA_OK && status != LZMA_STREAM_END) return damaged("LZMA");
                    // liblzma counts down what is left, so the differences are what this call used
                    // and wrote.
                    return Progress{input.size() - stream.avail_in,
                                    output.size() - stream.avail_out, status == LZMA_STREAM_END};
                });
}

// Zip puts a version and a length before the five property bytes. liblzma expects the header of
// an .lzma file instead: the properties, then the decoded size.
Result<> decode_lzma(const ByteSource& source, std::uint64_t size, const ByteSink& sink) {
    constexpr std::size_t PROPERTIES_OFFSET = 4;
    constexpr std::size_t PROPERTIES_SIZE = 5;
    const auto block = source();
    if (!block) return fail(block.error());
    // All nine bytes must be in the first block; they are not gathered from several.
    if (block->size() < PROPERTIES_OFFSET + PROPERTIES_SIZE) return damaged("LZMA");

    std::string input(block->substr(PROPERTIES_OFFSET, PROPERTIES_SIZE));
    // The size goes in as eight bytes, lowest first: 72000 is 0x11940 and becomes 40 19 01 and
    // five zeros. It tells liblzma where a stream without an end mark stops.
    for (int shift = 0; shift < 64; shift += 8) input += static_cast<char>(size >> shift);
    input += block->substr(PROPERTIES_OFFSET + PROPERTIES_SIZE);

    lzma_stream stream{};
    return run_lzma(stream, lzma_alone_decoder(&stream, LZMA_MEMORY_LIMIT), input, source, sink);
}

Result<> decode_xz(const ByteSource& source, std::uint64_t, const ByteSink& sink) {
    lzma_stream stream{};
    return run_lzma(stream, lzma_stream_decoder(&stream, LZMA_MEMORY_LIMIT, 0), {}, source, sink);
}

Result<> decode_zstd(const ByteSource& source, std::uint64_t, const ByteSink& sink) {
    ZSTD_DCtx* const context = ZSTD_createDCtx();
    const ScopeExit free_context([&] { ZSTD_freeDCtx(context); });
    return pump({}, source, sink,
                [&](std::string_view input, std::string& output) -> Result<Progress> {
                    ZSTD_inBuffer in{input.data(), input.size(), 0};
                    ZSTD_outBuffer out{output.data(), output.size(), 0};
                    const auto status = ZSTD_decompressStream(context, &out, &in);
                    if (ZSTD_isError(status) != 0) return damaged("Zstandard");
                    // Zero means that a frame is fully decoded and flushed. More input after it
                    // starts another frame.
                    return Progress{in.pos, out.pos, status == 0};
                });
}

constexpr std::pair<std::uint16_t, Decoder> DECODERS[] = {
    {9, decode_deflate64}, {14, decode_lzma}, {20, decode_zstd},  // the number that it had at first
    {93, decode_zstd},     {95, decode_xz},
};

}  // namespace

Decoder find_decoder(std::uint16_t method) {
    for (const auto& [number, decoder] : DECODERS) {
        if (number == method) return decoder;
    }
    return nullptr;
}

// An empty block is the end and not a failure. The declared size is not looked at here.
Result<> copy_bytes(const ByteSource& source, std::uint64_t, const ByteSink& sink) {
    for (;;) {
        const auto block = source();
        if (!block) return fail(block.error());
        if (block->empty()) return {};
        if (auto taken = sink(*block); !taken) return taken;
    }
}

}  // namespace velka::archive
