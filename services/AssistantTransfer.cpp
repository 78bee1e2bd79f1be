/*
 * Sends one HTTP POST through libcurl and turns the result into an Outcome. perform() blocks its
 * calling thread, driving a single easy handle through a multi handle so that stop(), called from
 * another thread, can interrupt the wait. The two share the stop flag and the multi handle's
 * pointer, which handleLock guards. Curl's callbacks feed the body out and gather the reply while
 * perform() runs. Neither the reply buffer nor the stop flag is cleared at the start, so an object
 * serves one request.
 */
#include "services/AssistantTransfer.h"

#include <curl/curl.h>

#include <cstring>
#include <dlfcn.h>

namespace
{
/** libcurl, opened on the first request rather than linked: the libraries it pulls in cost a
    command-line run start-up time, and only the assistant needs them. */
struct CurlLibrary
{
    // True only once every function below is found and curl's global set-up has succeeded;
    // perform() checks it before it uses any of the pointers.
    bool loaded = false;

    // decltype takes only the type from curl's header and never evaluates the name, so none of
    // these members makes the linker need libcurl.
    decltype (&::curl_global_init) globalInit = nullptr;
    decltype (&::curl_easy_init) easyInit = nullptr;
    decltype (&::curl_easy_setopt) easySetopt = nullptr;
    decltype (&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype (&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype (&::curl_easy_strerror) easyStrerror = nullptr;
    decltype (&::curl_multi_init) multiInit = nullptr;
    decltype (&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype (&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype (&::curl_multi_perform) multiPerform = nullptr;
    decltype (&::curl_multi_poll) multiPoll = nullptr;
    decltype (&::curl_multi_wakeup) multiWakeup = nullptr;
    decltype (&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype (&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype (&::curl_slist_append) slistAppend = nullptr;
    decltype (&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype (&::curl_version_info) versionInfo = nullptr;

    static const CurlLibrary& get()
    {
        // A local static is built once even when several threads arrive together: the others wait
        // until the constructor is done.
        static const CurlLibrary library;
        return library;
    }

private:
    CurlLibrary()
    {
        // Never unloaded, not even with the plug-in: a stopped transfer may leave curl's own
        // name-lookup thread inside getaddrinfo (nothing can interrupt that call), and that thread
        // runs libcurl's code until the lookup ends.
        for (auto* name : { "libcurl.so.4", "libcurl.so" })
            if ((handle = ::dlopen (name, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) != nullptr)
                break;

        // The static is not built again, so a library that failed to open is not looked for on the
        // next request.
        if (handle == nullptr)
            return;

        // The chain ends at the first missing name and leaves the later pointers null.
        loaded = find (globalInit, "curl_global_init") && find (easyInit, "curl_easy_init")
                 && find (easySetopt, "curl_easy_setopt") && find (easyGetinfo, "curl_easy_getinfo")
                 && find (easyCleanup, "curl_easy_cleanup") && find (easyStrerror, "curl_easy_strerror")
                 && find (multiInit, "curl_multi_init") && find (multiAddHandle, "curl_multi_add_handle")
                 && find (multiRemoveHandle, "curl_multi_remove_handle") && find (multiPerform, "curl_multi_perform")
                 && find (multiPoll, "curl_multi_poll") && find (multiWakeup, "curl_multi_wakeup")
                 && find (multiInfoRead, "curl_multi_info_read") && find (multiCleanup, "curl_multi_cleanup")
                 && find (slistAppend, "curl_slist_append") && find (slistFreeAll, "curl_slist_free_all")
                 && find (versionInfo, "curl_version_info");

        // Once, here: later calls from several threads then find it done.
        loaded = loaded && globalInit (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    }

    template <typename Function>
    bool find (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (::dlsym (handle, name));
        return function != nullptr;
    }

    void* handle = nullptr;
};

/** The longest a wait lasts before the total limit is looked at again. */
constexpr int longestWaitMs = 1000;

// Curl calls this from inside multiPerform, on the thread in perform(), so the buffer needs no
// lock. Returning any other number than the bytes handed over would make curl abort the transfer.
size_t writeReceived (char* data, size_t size, size_t count, void* userData)
{
    static_cast<juce::MemoryBlock*> (userData)->append (data, size * count);
    return size * count;
}

struct BodyReader
{
    const juce::MemoryBlock* body = nullptr;
    // Never passes the body's size, so the subtraction in readBody cannot wrap below zero.
    size_t position = 0;
};

// Hands curl the next piece of the body. With 20000 bytes to send and room for 16384, the calls
// return 16384, then 3616, then 0, which curl takes as the end.
size_t readBody (char* destination, size_t size, size_t count, void* userData)
{
    auto& reader = *static_cast<BodyReader*> (userData);
    const auto numBytes = juce::jmin (reader.body->getSize() - reader.position, size * count);
    std::memcpy (destination, static_cast<const char*> (reader.body->getData()) + reader.position, numBytes);
    reader.position += numBytes;
    return numBytes;
}

/** A connection limit as curl applies it: whole seconds, rounded up. */
juce::String wholeSecondsText (int milliseconds)
{
    // 1500 ms gives 2499 / 1000 = 2 s, and 1 ms gives 1 s. perform() rounds the limit it sets in
    // the same way, so the message names the time really waited for.
    return juce::String ((milliseconds + 999) / 1000) + " s";
}

// The total limit is measured in milliseconds, so its text keeps the fraction: 1500 gives "1.5 s".
juce::String secondsText (int milliseconds)
{
    return juce::String ((double) milliseconds / 1000.0) + " s";
}
} // namespace

AssistantTransfer::AssistantTransfer (Request requestToSend) : request (std::move (requestToSend))
{
}

AssistantTransfer::~AssistantTransfer() = default;

void AssistantTransfer::stop()
{
    // Held through the wake-up as well, so perform() cannot clean up the multi handle while it is
    // being used here.
    const std::lock_guard<std::mutex> guard (handleLock);
    // Set before the wake-up, so the loop finds it as soon as its wait ends. A stop that comes
    // before perform() has a handle still counts: the loop is then never entered.
    stopRequested = true;

    if (multi != nullptr)
        CurlLibrary::get().multiWakeup (static_cast<CURLM*> (multi));
}

// Only the host and any explicit port go into messages. The query is left out, as it can carry a
// key.
juce::String AssistantTransfer::peerName() const
{
    const juce::URL url (request.address);
    const auto port = url.getPort();
    return url.getDomain() + (port > 0 ? ":" + juce::String (port) : juce::String());
}

AssistantTransfer::Outcome AssistantTransfer::describeFailure (int curlCode, bool connected, long osErrno, const char* curlMessage) const
{
    Outcome outcome;
    const auto peer = peerName();
    const auto limit = wholeSecondsText (juce::jmax (1, request.connectionTimeoutMs));

    switch (curlCode)
    {
        case CURLE_COULDNT_RESOLVE_HOST:
            outcome.failure = "host name not found: " + juce::URL (request.address).getDomain();
            break;

        case CURLE_COULDNT_CONNECT:
            outcome.failure = "could not connect to " + peer + (osErrno != 0 ? ": " + juce::String (std::strerror ((int) osErrno)) : juce::String());
            break;

        // Curl reports a slow connection attempt and a stalled reply with the same code; whether a
        // connection was made tells them apart.
        case CURLE_OPERATION_TIMEDOUT:
            outcome.failure = connected ? "timed out: " + peer + " sent no reply for " + limit
                                        : "timed out connecting to " + peer + " after " + limit;
            break;

        case CURLE_GOT_NOTHING:
            outcome.failure = peer + " closed the connection without a reply";
            break;

        default:
            // The error buffer is more specific than the general text for the code, but it stays
            // empty when curl wrote nothing into it.
            outcome.failure = juce::String (*curlMessage != 0 ? curlMessage : CurlLibrary::get().easyStrerror ((CURLcode) curlCode))
                              + " (" + peer + ")";
            break;
    }

    return outcome;
}

AssistantTransfer::Outcome AssistantTransfer::perform()
{
    const auto& curl = CurlLibrary::get();

    if (! curl.loaded)
    {
        Outcome outcome;
        outcome.failure = "the HTTP library libcurl could not be loaded";
        return outcome;
    }

    auto* easy = curl.easyInit();
    auto* multiHandle = curl.multiInit();

    {
        // From here on stop() can wake the wait. A null handle is harmless, since stop() checks
        // for it.
        const std::lock_guard<std::mutex> guard (handleLock);
        multi = multiHandle;
    }

    // The body as JUCE's URL stream sent it: the text's UTF-8 bytes, with its two headers.
    const juce::MemoryBlock body (request.body.toRawUTF8(), request.body.getNumBytesAsUTF8());
    // Curl keeps plain pointers to this reader, the header list and the message buffer, so they
    // have to outlive the easy handle.
    BodyReader bodyReader { &body, 0 };
    curl_slist* headers = nullptr;

    for (const auto& line : { "Content-Type: " + request.contentType, "Content-length: " + juce::String ((int) body.getSize()) })
        headers = curl.slistAppend (headers, line.toRawUTF8());

    const auto address = request.address.toStdString();
    // The version is asked of the library that was opened, which may differ from the header this
    // was compiled with.
    const auto userAgent = juce::String ("curl/") + curl.versionInfo (CURLVERSION_NOW)->version;
    // Rounded up so that a short limit never becomes 0, which curl would take as its own default
    // for connecting and as no limit for a stall.
    const auto limitSeconds = (long) (juce::jmax (1, request.connectionTimeoutMs) + 999) / 1000;
    // Zeroed, because describeFailure() reads an empty text as no message.
    char message[CURL_ERROR_SIZE] = {};

    auto ready = easy != nullptr && multiHandle != nullptr && headers != nullptr;

    if (ready)
    {
        curl.easySetopt (easy, CURLOPT_URL, address.c_str());
        curl.easySetopt (easy, CURLOPT_WRITEDATA, &received);
        curl.easySetopt (easy, CURLOPT_WRITEFUNCTION, writeReceived);
        // Keeps curl from using signals for its time-outs, which would affect the whole
        // multi-threaded process.
        curl.easySetopt (easy, CURLOPT_NOSIGNAL, 1L);
        curl.easySetopt (easy, CURLOPT_MAXREDIRS, (long) request.maxRedirects);
        curl.easySetopt (easy, CURLOPT_USERAGENT, userAgent.toRawUTF8());
        curl.easySetopt (easy, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
        curl.easySetopt (easy, CURLOPT_READDATA, &bodyReader);
        curl.easySetopt (easy, CURLOPT_READFUNCTION, readBody);
        // No post fields are set, so curl fetches the body through readBody; the size on the next
        // line tells it how much to expect.
        curl.easySetopt (easy, CURLOPT_POST, 1L);
        curl.easySetopt (easy, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) body.getSize());
        curl.easySetopt (easy, CURLOPT_HTTPHEADER, headers);
        curl.easySetopt (easy, CURLOPT_CONNECTTIMEOUT, limitSeconds);
        // Together with the time below: a transfer that stays under 100 bytes a second for that
        // many seconds ends as timed out.
        curl.easySetopt (easy, CURLOPT_LOW_SPEED_LIMIT, 100L);
        curl.easySetopt (easy, CURLOPT_LOW_SPEED_TIME, limitSeconds);
        curl.easySetopt (easy, CURLOPT_ERRORBUFFER, message);
        // A stopped name lookup is left to finish on its own instead of being waited for.
        curl.easySetopt (easy, CURLOPT_QUICK_EXIT, 1L);
        ready = curl.multiAddHandle (multiHandle, easy) == CURLM_OK;
    }

    // Taken before the first multiPerform, so name lookup and connecting count towards the total
    // limit.
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto totalLimitMs = (double) juce::jmax (1, request.totalTimeoutMs);
    auto timedOut = false;
    auto performFailed = ! ready;

    while (ready && ! stopRequested.load())
    {
        int running = 0;

        // Does whatever work is ready and returns without waiting; the waiting is left to
        // multiPoll.
        if (curl.multiPerform (multiHandle, &running) != CURLM_OK)
        {
            performFailed = true;
            break;
        }

        if (running == 0)
            break;

        // curl's own limits do not end a reply that keeps coming slowly: the total one is here.
        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - startMs;

        // The wait below is cut to the time left: with a limit of 120000 ms and 119400 gone it
        // lasts at most 600 ms. Its lower bound of 1 ms keeps a remainder such as 0.4 from
        // becoming a wait of 0.
        if (elapsedMs >= totalLimitMs)
        {
            timedOut = true;
            break;
        }

        // stop() wakes this wait at once.
        curl.multiPoll (multiHandle, nullptr, 0, (int) juce::jlimit (1.0, (double) longestWaitMs, totalLimitMs - elapsedMs), nullptr);
    }

    // Provisional: a finished transfer's own code, read from the message queue below, replaces it.
    auto result = performFailed ? CURLE_FAILED_INIT : CURLE_OK;
    long status = 0, osErrno = 0;
    curl_off_t connectMicroseconds = 0;

    if (ready)
    {
        int remaining = 0;

        // The transfer's result comes only through this queue; multiPerform's return value speaks
        // for the multi handle. It is read before the handles are removed, which would discard the
        // message.
        while (auto* info = curl.multiInfoRead (multiHandle, &remaining))
            if (info->msg == CURLMSG_DONE && info->easy_handle == easy)
                result = info->data.result;

        curl.easyGetinfo (easy, CURLINFO_RESPONSE_CODE, &status);
        curl.easyGetinfo (easy, CURLINFO_OS_ERRNO, &osErrno);
        curl.easyGetinfo (easy, CURLINFO_CONNECT_TIME_T, &connectMicroseconds);
    }

    {
        // From here on stop() finds no handle to wake.
        const std::lock_guard<std::mutex> guard (handleLock);
        multi = nullptr;
    }

    // The order matters: the easy handle leaves the multi handle before either is destroyed, and
    // the header list goes last because the easy handle refers to it.
    if (ready)
        curl.multiRemoveHandle (multiHandle, easy);

    if (easy != nullptr)
        curl.easyCleanup (easy);

    if (multiHandle != nullptr)
        curl.multiCleanup (multiHandle);

    if (headers != nullptr)
        curl.slistFreeAll (headers);

    Outcome outcome;

    // Tested first, so a stop wins even over a reply that had already arrived in full.
    if (stopRequested.load())
    {
        outcome.stopped = true;
        return outcome;
    }

    if (timedOut)
    {
        // Cut off: a time-out, whatever part of a reply came.
        outcome.failure = "timed out: no complete reply from " + peerName() + " within " + secondsText (request.totalTimeoutMs);
        return outcome;
    }

    if (performFailed)
    {
        outcome.failure = "the request could not be set up";
        return outcome;
    }

    // A reply that broke off after some of its body still counts, as it did with JUCE's stream.
    if (result == CURLE_OK || received.getSize() > 0)
    {
        // An HTTP error such as 404 lands here too: to curl the transfer succeeded, and the status
        // code is passed on for the caller to judge.
        outcome.gotReply = true;
        outcome.statusCode = (int) status;
        outcome.body = juce::String::createStringFromData (received.getData(), (int) received.getSize());

        if (outcome.body.isEmpty())
            outcome.failure = "the reply was empty (HTTP status " + juce::String (status) + ")";

        return outcome;
    }

    // The connect time stays 0 until a connection is made, so a positive value means the host was
    // reached.
    return describeFailure (result, connectMicroseconds > 0, osErrno, message);
}
