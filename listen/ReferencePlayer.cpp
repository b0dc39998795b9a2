/*
 * Plays an audio file by decoding it on a worker thread into two block queues, the slots, which
 * the audio thread reads. Commands only fill pending fields under commandLock and wake the worker;
 * workerPass() takes them, start() picks a free slot, and renderBlock() fills it. Once enough is
 * queued, the worker offers the slot through requestedSlot, and render() takes it and crossfades
 * from the old one. A slot's busy flag belongs to the audio thread's use of it and keeps the
 * worker from clearing it. prepare() rebuilds the queues that render() reads, so the two must not
 * overlap.
 */
#include "listen/ReferencePlayer.h"

#include "library/AudioFileReader.h"
#include "library/platform/ThreadName.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zizivedi
{

namespace
{
constexpr double defaultRate = 48000.0;
constexpr int stopTimeoutMs = 4000;
constexpr int blocksBeforeSwitch = 8; // queued before the audio thread is asked to switch
constexpr int maxBlocksPerPass = 16;
constexpr int idleWaitMs = 8;             // while a slot plays: the audio thread frees room
constexpr int startWaitMs = 2;            // while a start waits for a free slot
constexpr double slotFadeSeconds = 0.012; // crossfade between two starts
constexpr double loopFadeSeconds = 0.006; // crossfade at a loop point, and a region's end fade
// A looping region of this length or less plays once and ends.
constexpr double minimumLoopSeconds = 0.05;
constexpr double suspendAfterSeconds = 5.0;
constexpr double maxAlignSeconds = 0.25; // a resumed slot skips at most this much to line up
// Keeps the idle counter from overflowing while staying far above the limit it is compared with,
// 240000 frames at 48 kHz.
constexpr std::int64_t idleCap = std::int64_t { 1 } << 40;
constexpr int fadeChunk = 1024;
constexpr const char* workerThreadName = "Zizivedi reference player";

// Rounds to the nearest frame, so 0.006 s at 44100 Hz (264.6) gives 265, and a tiny floating-point
// error in a time does not add or lose a frame.
int roundToFrames (double seconds, double rate) noexcept
{
    return (int) std::lround (seconds * rate);
}
} // namespace

//==================================================================================================

class ReferencePlayer::Worker final : public juce::Thread
{
public:
    explicit Worker (ReferencePlayer& p)
        : juce::Thread (workerThreadName)
        , player (p)
    {
    }

    void run() override
    {
        nameCurrentThread (workerThreadName); // juce::Thread's own name is too long for Linux

        // These outlive a single pass: a start that finds no free slot stays pending, and
        // published is false only between a start and the offer of its slot.
        bool startPending = false, published = true;
        PlayRequest startRequest;

        while (! threadShouldExit())
        {
            int blocksMade = 0;
            player.workerPass (startPending, startRequest, published, blocksMade);
            player.workerPasses.fetch_add (1);

            // With no slot to fill nothing changes until a command comes, and every command
            // signals: sleep until then instead of polling.
            if (blocksMade == 0)
                player.wakeUp.wait (startPending ? startWaitMs : player.activeSlot >= 0 ? idleWaitMs : -1);
        }
    }

private:
    ReferencePlayer& player;
};

//==================================================================================================

ReferencePlayer::ReferencePlayer()
    : wakeUp (false)
{
    // Starts the worker at a default rate, so commands are carried out even before the real rate
    // is known.
    prepare (defaultRate);
}

ReferencePlayer::~ReferencePlayer()
{
    // The worker uses this object's members and must be gone before they are destroyed.
    stopWorker();
}

void ReferencePlayer::startWorker()
{
    auto next = std::make_unique<Worker> (*this);
    worker = std::move (next);
    worker->startThread (juce::Thread::Priority::high);
}

void ReferencePlayer::stopWorker()
{
    if (worker == nullptr)
        return;

    // The exit flag is set before the signal, so a worker sleeping without a time limit wakes up,
    // sees it and leaves its loop.
    worker->signalThreadShouldExit();
    wakeUp.signal();
    worker->stopThread (stopTimeoutMs);
    worker.reset();
}

// Doubles from 16 blocks until a slot holds at least half a second. With blocks of 256 frames, for
// example, 48000 Hz needs 24000 frames, and the length goes 16, 32, 64, 128.
int ReferencePlayer::slotLengthFor (double rate) noexcept
{
    int length = 16;
    while (length * PlayerBlock::capacity < rate / 2.0)
        length *= 2;
    return length;
}

// Runs only while the worker is stopped, since that thread writes to the fifos.
void ReferencePlayer::resizeFifos()
{
    const auto length = slotLengthFor (outputRate.load());
    for (auto& fifo : fifos)
        fifo.prepare (length);
    fadeScratch.fill (0.0f);
}

//==================================================================================================
// Commands

void ReferencePlayer::load (const juce::String& path, const PlayRequest& request)
{
    {
        const std::lock_guard<std::mutex> lock (commandLock);
        pendingLoad = true;
        // A new file makes earlier commands pointless, a stop included, so load and stop are not
        // pending together.
        pendingStop = pendingPlay = pendingRegion = false;
        pendingPath = path;
        pendingRequest = request;
    }
    // Set here rather than by the worker, so getState() reports the load as soon as this returns.
    state = loading;
    wakeUp.signal();
}

void ReferencePlayer::stop()
{
    {
        const std::lock_guard<std::mutex> lock (commandLock);
        pendingLoad = pendingPlay = pendingRegion = false;
        pendingPath = {};
        pendingRequest = pendingRegionRequest = {};
        pendingStop = true;
    }
    state = stopped;
    wakeUp.signal();
}

void ReferencePlayer::playFrom (const PlayRequest& request)
{
    {
        const std::lock_guard<std::mutex> lock (commandLock);
        if (pendingLoad)
        {
            // The file is not open yet; the load keeps its path and simply starts at the newer
            // request.
            pendingRequest = request;
        }
        else
        {
            pendingPlay = true;
            pendingRequest = request;
            // The request carries its own region, which replaces an older change still waiting.
            pendingRegion = false;
        }
    }
    wakeUp.signal();
}

void ReferencePlayer::setRegion (const PlayRequest& request)
{
    {
        const std::lock_guard<std::mutex> lock (commandLock);
        if (! pendingLoad && ! pendingPlay)
        {
            pendingRegion = true;
            pendingRegionRequest = request;
        }
        else
        {
            // A start is still waiting: its region is changed and its position kept.
            pendingRequest.regionStart = request.regionStart;
            pendingRequest.regionEnd = request.regionEnd;
            pendingRequest.loop = request.loop;
        }
    }
    wakeUp.signal();
}

//==================================================================================================

void ReferencePlayer::prepare (double sampleRate)
{
    // With the worker stopped, the slots, sources and reader can be changed here without racing
    // it.
    stopWorker();

    outputRate = (sampleRate > 0.0 && std::isfinite (sampleRate)) ? sampleRate : defaultRate;
    resizeFifos();
    requestedSlot = -1;
    renderSlot = fadingSlot = -1;
    activeSlot = -1;

    if (reader != nullptr)
    {
        if (! PlayerSource::canPlay (reader->sampleRate, outputRate.load()))
        {
            // Too far above the new rate to resample: as unreadable as a damaged file.
            reader.reset();
            state = unreadable;
        }
        else
        {
            const std::lock_guard<std::mutex> lock (commandLock);
            // The queued audio has the old rate and is lost, so playback is queued again from the
            // position last heard, unless a newer load or play is already waiting.
            if (! pendingLoad && ! pendingPlay)
            {
                const auto position = playPosition.load();
                pendingPlay = true;
                pendingRequest = active;
                pendingRequest.position = position >= 0.0 ? position : active.position;
            }
        }
    }

    // Cleared only now, after the position to continue from was read above.
    playPosition = -1.0;
    source.reset();
    nextSource.reset();
    startWorker();
}

//==================================================================================================
// Worker

void ReferencePlayer::closeFile()
{
    // The sources hold a pointer to the reader, so they go first.
    source.reset();
    nextSource.reset();
    reader.reset();
}

void ReferencePlayer::open (const juce::String& path)
{
    closeFile();

    // juce::File expects an absolute path; another string becomes an empty File and ends as
    // missing.
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    if (! file.existsAsFile())
    {
        state = missing;
        return;
    }

    reader = AudioFileReader::open (file);

    // Written as a negation so that a NaN rate is rejected too. The checks also keep the division
    // for the duration valid.
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->lengthInSamples <= 0
        || ! PlayerSource::canPlay (reader->sampleRate, outputRate.load()))
    {
        reader.reset();
        state = unreadable;
        return;
    }

    sourceRate = reader->sampleRate;
    duration = (double) reader->lengthInSamples / reader->sampleRate;
    state = ready;
}

void ReferencePlayer::workerPass (bool& startPending, PlayRequest& startRequest, bool& published, int& blocksMade)
{
    bool doLoad, doStop, doPlay, doRegion;
    juce::String path;
    PlayRequest request, regionRequest;
    {
        // Commands are copied and cleared in one step, then carried out without the lock, so a
        // caller does not wait for file access.
        const std::lock_guard<std::mutex> lock (commandLock);
        doLoad = pendingLoad;
        doStop = pendingStop;
        doPlay = pendingPlay;
        doRegion = pendingRegion;
        path = pendingPath;
        request = pendingRequest;
        regionRequest = pendingRegionRequest;
        pendingLoad = pendingStop = pendingPlay = pendingRegion = false;
        pendingPath = {};
        pendingRequest = pendingRegionRequest = {};
    }

    // Only a resume after suspension may skip ahead to line up; a commanded start has to begin
    // exactly where it was asked to.
    if (doStop || doLoad || doPlay)
        seamless = false;

    if (doStop)
    {
        auto r = requestedSlot.load();
        // Withdraws the offered slot; if the audio thread has just taken it, the exchange fails
        // and the reset below silences it instead.
        if (r >= 0)
            requestedSlot.compare_exchange_strong (r, -1);
        closeFile();
        activeSlot = -1;
        playPosition = -1.0;
        resetRequested = true;
        startPending = false;
        // A load this worker was still opening when the stop came may have set its own state since.
        state = stopped;
    }

    if (doLoad)
    {
        // Blocks already queued from the old file go on playing meanwhile, and the new start
        // crossfades from them.
        open (path);
        startRequest = request;
        startPending = true;

        if (reader == nullptr)
        {
            startPending = false;
            activeSlot = -1;
            resetRequested = true;
        }
    }

    // Without an open file, as for a play that follows a stop, the request is dropped.
    if (doPlay && reader != nullptr)
    {
        startRequest = request;
        startPending = true;
    }

    // Comes after the play command because prepare() can leave both pending, and the new region
    // must then win.
    if (doRegion)
    {
        if (startPending)
        {
            startRequest.regionStart = regionRequest.regionStart;
            startRequest.regionEnd = regionRequest.regionEnd;
            startRequest.loop = regionRequest.loop;
        }
        else
        {
            // Affects only blocks rendered from now on; those already in the queue keep the old
            // region.
            active.regionStart = regionRequest.regionStart;
            active.regionEnd = regionRequest.regionEnd;
            active.loop = regionRequest.loop;

            // After its last block a stream gets no more, so a loop or a region end can take
            // effect only through a new start, from the position last heard.
            if (reader != nullptr && finished && (active.loop || active.regionEnd > active.position))
            {
                startPending = true;
                startRequest = active;
                startRequest.position = std::max (playPosition.load(), 0.0);
            }
        }
    }

    const bool wanted = wantedRecently.load (std::memory_order_relaxed);
    if (wanted && suspended)
    {
        suspended = false;
        // The queue holds silent blocks from the suspension, so real audio needs a fresh start. A
        // pending start brings its own.
        if (reader != nullptr && activeSlot >= 0 && ! startPending)
        {
            const auto position = playPosition.load();
            startPending = true;
            startRequest = active;
            startRequest.position = position >= 0.0 ? position : active.position;
            seamless = true;
        }
    }
    else if (! wanted && ! suspended)
    {
        suspended = true;
    }

    // On false the start stays pending and is tried again in a later pass.
    if (startPending && reader != nullptr && start (startRequest))
    {
        startPending = false;
        published = false;
    }

    // Asks for the switch once 8 blocks (or the whole stream) are queued, also in the middle of a
    // pass, so that a start is heard as soon as it can be.
    const auto handOver = [&]
    {
        if (! published && activeSlot >= 0 && (fifos[(size_t) activeSlot].getWriteIndex() >= blocksBeforeSwitch || finished))
        {
            requestedSlot = activeSlot;
            published = true;
        }
    };

    if (activeSlot >= 0 && source != nullptr && ! finished)
    {
        auto& fifo = fifos[(size_t) activeSlot];
        // The limit per pass lets new commands be noticed while a long queue is being filled.
        while (blocksMade < maxBlocksPerPass && fifo.hasRoom() && ! finished)
        {
            renderBlock();
            ++blocksMade;
            handOver();
        }
    }

    handOver();
}

bool ReferencePlayer::start (const PlayRequest& request)
{
    // Withdraw a switch the audio thread has not taken yet.
    auto requested = requestedSlot.load();
    // If the exchange fails, the audio thread has already taken the slot, and the reload shows
    // that nothing is on offer.
    if (requested >= 0 && requestedSlot.compare_exchange_strong (requested, -1))
        requested = -1;
    else
        requested = requestedSlot.load();

    // Read after the withdrawal: render() marks a slot busy before taking it, so a switch that won
    // the race shows up here.
    const bool busy0 = fifos[0].busy.load(), busy1 = fifos[1].busy.load();
    int slot = -1;
    if (busy0 && ! busy1)
        slot = 1;
    else if (busy1 && ! busy0)
        slot = 0;
    else if (! busy0 && ! busy1)
        slot = 1;

    if (slot >= 0 && slot == requested)
        slot = (! busy0 && ! busy1) ? 1 - slot : -1;

    if (slot < 0)
        return false; // both slots busy while a slot crossfade runs: retried shortly

    const auto rate = outputRate.load();
    if (! PlayerSource::canPlay (reader->sampleRate, rate))
    {
        closeFile();
        state = unreadable;
        activeSlot = -1;
        resetRequested = true;
        // Reports the start as done, because trying again could not succeed.
        return true;
    }

    // The flag travels with the slot to render(), which may then skip frames to line up, and is
    // used up by this one start.
    fifos[(size_t) slot].clear (seamless);
    seamless = false;

    active = request;

    source = std::make_unique<PlayerSource> (*reader, rate);
    // The second source plays from the loop start while the first one's tail fades out.
    nextSource = std::make_unique<PlayerSource> (*reader, rate);
    // A position that is not finite starts at 0, others are limited to the file's length.
    source->seek (std::isfinite (request.position) ? juce::jlimit (0.0, duration.load(), request.position) : 0.0);

    finished = false;
    loopFadeRemaining = loopFadeLength = 0;
    activeSlot = slot;
    return true;
}

// Writes one block, shorter than its capacity where a loop point, fade or end falls inside it. The
// caller has checked that there is a source and room in the fifo. Each block carries its own start
// time, from which the position stays right across loop jumps.
void ReferencePlayer::renderBlock() noexcept
{
    auto& fifo = fifos[(size_t) activeSlot];
    auto& b = fifo.blockToWrite();
    const auto rate = outputRate.load();
    const auto length = duration.load();

    b.frames = PlayerBlock::capacity;
    b.silent = suspended;
    b.last = false;

    // Reads k frames of s into l and r, or only advances its time while suspended.
    const auto take = [this, &b] (PlayerSource& s, float* l, float* r, int k)
    {
        if (b.silent)
        {
            // Moving the time without reading keeps the position running while saving the
            // decoding.
            s.advance (k);
            std::fill_n (l, k, 0.0f);
            std::fill_n (r, k, 0.0f);
        }
        else
        {
            s.read (l, r, k);
        }
    };

    const auto crossLoopPoint = [&]
    {
        const auto k = std::min (loopFadeRemaining, PlayerBlock::capacity);
        b.startTime = nextSource->getTime();
        // The old source reads on past the loop end, while the new one has already begun at the
        // loop start. The fade thus adds nothing to the loop's length.
        take (*source, scratchLeft.data(), scratchRight.data(), k);
        take (*nextSource, b.left.data(), b.right.data(), k);

        if (! b.silent)
        {
            for (int j = 0; j < k; ++j)
            {
                // Equal-power gains: sine and cosine squared add up to 1. With 288 fade frames t
                // runs from 1/289 to 288/289, also when the fade is spread over several blocks.
                const auto t = (double) (loopFadeLength - loopFadeRemaining + j + 1) / (loopFadeLength + 1);
                const auto angle = t * juce::MathConstants<double>::halfPi;
                const auto in = (float) std::sin (angle), out = (float) std::cos (angle);
                b.left[(size_t) j] = b.left[(size_t) j] * in + scratchLeft[(size_t) j] * out;
                b.right[(size_t) j] = b.right[(size_t) j] * in + scratchRight[(size_t) j] * out;
            }
        }

        loopFadeRemaining -= k;
        // The faded-in source takes over; the other is kept and sought again at the next loop
        // point.
        if (loopFadeRemaining == 0)
            std::swap (source, nextSource);

        b.frames = k;
    };

    if (loopFadeRemaining > 0)
    {
        crossLoopPoint();
    }
    else
    {
        const auto t0 = source->getTime();
        b.startTime = t0;

        if (active.loop && active.regionEnd > active.regionStart + minimumLoopSeconds)
        {
            // With 100 frames left the block is cut to 100, and the next call finds 0 and starts
            // the crossfade. A start beyond the region's end gives a negative count and jumps to
            // the loop start at once.
            const auto left = roundToFrames (std::min (length, active.regionEnd) - t0, rate);
            if (left >= 1)
            {
                const auto k = std::min (left, PlayerBlock::capacity);
                take (*source, b.left.data(), b.right.data(), k);
                b.frames = k;
            }
            else
            {
                nextSource->seek (active.regionStart);
                loopFadeRemaining = loopFadeLength = std::max (1, roundToFrames (loopFadeSeconds, rate));
                crossLoopPoint();
            }
        }
        else
        {
            const auto end = active.regionStart < active.regionEnd ? std::min (length, active.regionEnd) : length;
            const auto left = roundToFrames (end - t0, rate);
            int k = PlayerBlock::capacity;
            // The equality matters: a block that ends exactly at the end carries the last flag
            // itself. A start at or past the end yields an empty last block.
            if (left <= PlayerBlock::capacity)
            {
                k = std::max (left, 0);
                b.last = true;
                finished = true;
            }

            take (*source, b.left.data(), b.right.data(), k);
            b.frames = k;

            if (! b.silent && end < length - 0.001)
            {
                // The region ends inside the file: its last 6 ms fade out, over block boundaries.
                const auto m = roundToFrames (loopFadeSeconds, rate);
                // With a fade of 288 frames the gain falls from 288/289 to 1/289. If only 100
                // frames remain, i starts at 0 with j = 188, a gain of 100/289.
                for (int i = std::max (0, left - m); i < k; ++i)
                {
                    const auto j = i - (left - m);
                    const auto g = (float) (m - j) / (float) (m + 1);
                    b.left[(size_t) i] *= g;
                    b.right[(size_t) i] *= g;
                }
            }
        }
    }

    // Comes last, since the reader may use the block from here on.
    fifo.publish();
}

//==================================================================================================
// Audio thread

void ReferencePlayer::render (float* left, float* right, int n, bool play, bool wanted) noexcept
{
    const auto rate = outputRate.load (std::memory_order_relaxed);

    // Done on this thread because it owns renderSlot and fadingSlot; clearing the busy flags gives
    // both slots back to the worker.
    if (resetRequested.exchange (false))
    {
        fifos[0].busy = false;
        fifos[1].busy = false;
        renderSlot = fadingSlot = -1;
        ended = false;
        playPosition = -1.0; // the worker's −1 may have been overwritten by a render in flight
    }

    idleSamples = wanted ? 0 : std::min (idleSamples + n, idleCap);
    wantedRecently.store ((double) idleSamples < suspendAfterSeconds * rate, std::memory_order_relaxed);

    // Every early return below leaves silence.
    std::fill_n (left, n, 0.0f);
    std::fill_n (right, n, 0.0f);

    const auto r = requestedSlot.load();
    // With two slots, a further switch has to wait until the running crossfade has released one.
    if (r >= 0 && r != renderSlot && fadingSlot < 0)
    {
        // Marked busy before the switch is taken, so the worker can never reset it under us.
        auto& next = fifos[(size_t) r];
        next.busy = true;

        // Runs in the window where the slot is marked but the worker can still withdraw it.
        if (switchHook)
            switchHook();

        auto expected = r;
        if (requestedSlot.compare_exchange_strong (expected, -1))
        {
            next.beginReading();

            if (renderSlot >= 0 && next.isSeamless() && ! next.isEmpty())
            {
                // The old slot moved on while the new one was being filled. If 10.02 s was heard
                // last and the new stream begins at 10.00 s, 960 frames are skipped at 48 kHz; a
                // negative or larger lag is left alone.
                const auto lag = std::llround ((playPosition.load() - next.frontStartTime()) * rate);
                if (lag > 0 && lag < (std::int64_t) (rate * maxAlignSeconds))
                    next.skip (lag);
            }

            if (renderSlot >= 0)
            {
                fadingSlot = renderSlot;
                slotFadePosition = 0;
                slotFadeLength = std::max (1, roundToFrames (slotFadeSeconds, rate));
            }

            renderSlot = r;
            ended = false;
        }
        else
        {
            next.busy = false;
        }
    }

    // While paused a switch can still be taken, but no frames are used up and a crossfade stands
    // still.
    if (! play || renderSlot < 0)
        return;

    auto& current = fifos[(size_t) renderSlot];
    auto position = playPosition.load (std::memory_order_relaxed);
    const auto written = current.read (left, right, n, position, rate);
    // Running short at the end of a stream is normal and not counted.
    if (written < n && ! current.hasEnded())
        underrunFrames.store (underrunFrames.load (std::memory_order_relaxed) + (n - written), std::memory_order_relaxed);

    if (fadingSlot >= 0)
    {
        auto& fading = fifos[(size_t) fadingSlot];
        double ignored = 0.0;
        int done = 0;

        while (done < n && slotFadePosition < slotFadeLength)
        {
            // Limited by the output, the scratch space for each channel and what is left of the
            // fade.
            const auto c = std::min ({ n - done, fadeChunk, slotFadeLength - slotFadePosition });
            auto* fadeLeft = fadeScratch.data();
            auto* fadeRight = fadeScratch.data() + fadeChunk;
            std::fill_n (fadeLeft, c, 0.0f);
            std::fill_n (fadeRight, c, 0.0f);
            // The old stream's position is discarded, so playPosition follows the new slot only.
            // If it runs out of blocks, the zeros written above fade instead.
            fading.read (fadeLeft, fadeRight, c, ignored, rate);

            for (int j = 0; j < c; ++j)
            {
                const auto t = (double) (slotFadePosition + j + 1) / (slotFadeLength + 1);
                const auto angle = t * juce::MathConstants<double>::halfPi;
                const auto in = (float) std::sin (angle), out = (float) std::cos (angle);
                left[done + j] = left[done + j] * in + fadeLeft[j] * out;
                right[done + j] = right[done + j] * in + fadeRight[j] * out;
            }

            slotFadePosition += c;
            done += c;
        }

        if (slotFadePosition >= slotFadeLength)
        {
            // From here the worker may clear this slot, so it must not be read any more.
            fading.busy = false;
            fadingSlot = -1;
            // No wake-up here: signalling locks a mutex; the worker retries every 2 ms instead.
        }
    }

    playPosition = position;
    ended = current.hasEnded();
}

bool ReferencePlayer::isAudioReady() const noexcept
{
    // With no slot playing there is nothing to wait for.
    return renderSlot < 0 || fifos[(size_t) renderSlot].isAudioAhead();
}

std::int64_t ReferencePlayer::getQueuedFrames() const noexcept
{
    // Looks at the slot on offer, which will be heard next, unless a crossfade still holds up the
    // switch.
    auto slot = requestedSlot.load();
    if (slot < 0 || fadingSlot >= 0)
        slot = renderSlot;
    if (slot < 0)
        return 0;

    const auto& fifo = fifos[(size_t) slot];
    // The largest value means no more audio is to come, so a caller need not wait for the queue to
    // grow; 0 means blocks are still due.
    if (fifo.isEmpty())
        return (slot == renderSlot && fifo.hasEnded()) ? std::numeric_limits<std::int64_t>::max() : 0;
    if (fifo.isStreamComplete())
        return std::numeric_limits<std::int64_t>::max();
    return fifo.getQueuedFrames();
}

} // namespace zizivedi
