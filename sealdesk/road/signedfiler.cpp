#include "sealdesk/road/signedfiler.h"

#include <exception>

#include "common/pubfunc.h"

namespace seal::station {

SignedFiler::SignedFiler(ContextMaker makeContext, ResultHandler onResult)
    : makeContext_(std::move(makeContext)), onResult_(std::move(onResult)) {}

SignedFiler::~SignedFiler() { Stop(); }

void SignedFiler::Start(int threads) {
    std::lock_guard lock(mutex_);
    for (int i = 0; i < threads; ++i) {
        threads_.emplace_back([this](const std::stop_token& stop) { run(stop); });
    }
}

void SignedFiler::Stop() {
    std::vector<std::jthread> threads;
    std::deque<TJournalEntry> unfiled;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
        unfiled.swap(entries_);
    }
    for (auto& thread : threads) {
        thread.request_stop();
    }
    threads.clear();  // joins each
    // Their entries are in the journal, which the next start settles; their
    // commands go back to the queue as those of any other stopped document.
    for (const auto& entry : unfiled) {
        onResult_(entry, Settlement::Stopped);
    }
}

void SignedFiler::Submit(TJournalEntry entry) {
    {
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    ready_.notify_one();
}

void SignedFiler::run(const std::stop_token& stop) {
    for (;;) {
        TJournalEntry entry;
        {
            std::unique_lock lock(mutex_);
            if (!ready_.wait(lock, stop, [this] { return !entries_.empty(); })) {
                return;
            }
            entry = std::move(entries_.front());
            entries_.pop_front();
        }
        Settlement result = Settlement::Stopped;
        try {
            result = DocumentJournal(makeContext_(stop)).complete(entry);
        } catch (const std::exception& error) {
            // The entry stays in the journal; the command is tried again.
            LogLine("Filing " + entry.command + " failed: " + error.what());
        }
        onResult_(entry, result);
    }
}

}  // namespace seal::station
