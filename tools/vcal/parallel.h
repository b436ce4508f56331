/*
 * parallel.h - per-item work spread over the machine's cores, its results
 * taken in order on the calling thread.
 *
 * After the parse, converting and writing out 100,000 items is most of what
 * `vcal list` and `vcal expand` spend, and each item's share depends on that
 * item alone. So the items are cut into ranges: worker threads make each
 * range's piece (its output text, its messages, its figures) and the calling
 * thread takes the pieces in range order as they come, so what is written is
 * byte for byte what one thread writes. Only a few ranges per worker may
 * wait to be taken: memory stays bounded by the range size, not the input.
 *
 * Messages a worker gives through Complain are kept with its piece (see
 * MessageCapture) and written when the piece is taken, in item order.
 */
#ifndef VCAL_TOOLS_PARALLEL_H
#define VCAL_TOOLS_PARALLEL_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vcalcli {

/* More threads than this gain nothing: the calling thread's writing and
   the memory bus set the pace by then (on a 15-core machine, 12 workers
   made list, expand and export of 100,000 items 10 to 15% faster than 8;
   16 made them slower than 8, the calling thread then waiting for a core). */
constexpr unsigned kMostWorkers = 12;
/* Ranges per worker that may be made before the calling thread takes them. */
constexpr size_t kRangesAhead = 4;

/* The threads per-item work may use: the cores the process may run on, at
   most kMostWorkers. VCAL_THREADS=N in the environment sets it (1: all of
   the work on the calling thread). */
unsigned WorkerCount();

/* While alive, Complain on this thread appends its line to *text instead of
   writing it on standard error. */
class MessageCapture {
public:
    explicit MessageCapture(std::string* text);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

private:
    std::string* previous_;
};

/* Keeps line (a whole message line) for this thread's capture; false when
   no capture is active on this thread. */
bool CaptureMessage(const std::string& line);

/* Writes captured message lines on standard error. */
void WriteMessages(const std::string& text);

/* Runs make(begin, end, &piece) for consecutive ranges of [0, count), grain
   items each (the last one shorter), and take(piece) on the calling thread
   for each range in order. With one worker, or all of count in one range,
   everything runs on the calling thread. An exception thrown by make is
   thrown again from here when its range's turn comes, after the workers
   have stopped; one thrown by take stops them too. */
template <typename Piece, typename Make, typename Take>
void InOrder(size_t count, size_t grain, const Make& make, const Take& take) {
    grain = std::max<size_t>(grain, 1);
    const size_t ranges = (count + grain - 1) / grain;
    const size_t workers = std::min<size_t>(WorkerCount(), ranges);
    auto rangeEnd = [&](size_t r) { return std::min(count, (r + 1) * grain); };
    if (workers <= 1) {
        for (size_t r = 0; r < ranges; ++r) {
            Piece piece{};
            make(r * grain, rangeEnd(r), &piece);
            take(piece);
        }
        return;
    }

    struct Slot {
        Piece piece{};
        bool done = false;
        std::exception_ptr failure;
    };
    const size_t window = workers * kRangesAhead;
    std::vector<Slot> slots(window); /* range r in slot r % window */
    std::mutex mutex;
    std::condition_variable made;
    std::condition_variable room;
    size_t next = 0;  /* the next range a worker claims */
    size_t taken = 0; /* ranges the calling thread has taken */
    bool stop = false;

    /* A worker writes its slot's piece outside the lock: the slot is its
       own from the claim (the range a window back has been taken and the
       slot emptied) until it marks it done. */
    auto work = [&] {
        for (;;) {
            size_t r = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                room.wait(lock, [&] { return stop || next >= ranges || next < taken + window; });
                if (stop || next >= ranges) return;
                r = next++;
            }
            Slot& slot = slots[r % window];
            try {
                make(r * grain, rangeEnd(r), &slot.piece);
            } catch (...) {
                slot.failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                slot.done = true;
            }
            made.notify_all();
        }
    };

    std::vector<std::thread> threads;
    struct Joiner {
        std::vector<std::thread>* threads;
        std::mutex* mutex;
        bool* stop;
        std::condition_variable* room;
        ~Joiner() {
            {
                std::lock_guard<std::mutex> lock(*mutex);
                *stop = true;
            }
            room->notify_all();
            for (std::thread& t : *threads) t.join();
        }
    } joiner{&threads, &mutex, &stop, &room};
    for (size_t i = 0; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; /* the threads there are do the work */
        }
    }
    if (threads.empty()) {
        /* No thread to be had: the calling thread makes each range itself. */
        for (size_t r = 0; r < ranges; ++r) {
            Piece piece{};
            make(r * grain, rangeEnd(r), &piece);
            take(piece);
        }
        return;
    }
    for (size_t r = 0; r < ranges; ++r) {
        Slot& slot = slots[r % window];
        {
            std::unique_lock<std::mutex> lock(mutex);
            made.wait(lock, [&] { return slot.done; });
        }
        if (slot.failure) std::rethrow_exception(slot.failure);
        take(slot.piece);
        {
            std::lock_guard<std::mutex> lock(mutex);
            slot.piece = Piece{};
            slot.done = false;
            ++taken;
        }
        room.notify_all();
    }
}

/* Elements per run below which a sort is not worth cutting up. */
constexpr size_t kLeastSortRun = 1 << 14;

/* std::stable_sort(items, less), with runs of the items sorted on worker
   threads and then merged pairwise, the merges of a level side by side.
   A merge takes the left run's element first of two equal ones, so the
   order is exactly that of one stable sort. */
template <typename T, typename Less>
void StableSortInParallel(std::vector<T>* items, const Less& less) {
    const size_t count = items->size();
    const size_t runs = std::min<size_t>(WorkerCount(), count / kLeastSortRun);
    if (runs <= 1) {
        std::stable_sort(items->begin(), items->end(), less);
        return;
    }
    struct Nothing {};
    const auto nothing = [](const Nothing&) {};
    const size_t width = (count + runs - 1) / runs;
    InOrder<Nothing>(
        count, width,
        [&](size_t begin, size_t end, Nothing*) {
            std::stable_sort(items->begin() + static_cast<std::ptrdiff_t>(begin),
                             items->begin() + static_cast<std::ptrdiff_t>(end), less);
        },
        nothing);
    std::vector<T> merged(count);
    for (size_t sorted = width; sorted < count; sorted *= 2) {
        const size_t pairs = (count + 2 * sorted - 1) / (2 * sorted);
        InOrder<Nothing>(
            pairs, 1,
            [&](size_t first, size_t last, Nothing*) {
                for (size_t pair = first; pair < last; ++pair) {
                    const auto at = [&](size_t k) {
                        return items->begin() + static_cast<std::ptrdiff_t>(std::min(k, count));
                    };
                    const size_t low = pair * 2 * sorted;
                    std::merge(std::make_move_iterator(at(low)),
                               std::make_move_iterator(at(low + sorted)),
                               std::make_move_iterator(at(low + sorted)),
                               std::make_move_iterator(at(low + 2 * sorted)),
                               merged.begin() + static_cast<std::ptrdiff_t>(low), less);
                }
            },
            nothing);
        items->swap(merged);
    }
}

}  // namespace vcalcli

#endif
