/*
 * Exercises the plain queue, the blocking queue and the semaphore, on one thread and on several.
 * In the threaded tests a Task runs the call that may block and stores its outcome in local
 * variables, then posts a "finished" semaphore; the test thread waits for that post before it
 * reads them. The expected results hold for either order in which the threads happen to run. A
 * call that wrongly stays blocked makes the test hang rather than fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Integer.h"
#include "foundation/SynchronizedQueue.h"
#include "foundation/Thread.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

// Lets a lambda serve as the body of a Thread. The lambdas here capture locals by reference, so
// the task and those locals must live until the body has run.
class Task : public Runnable {
public:
    explicit Task(std::function<void()> body) : body_(std::move(body)) {}
    void run() override { body_(); }

private:
    std::function<void()> body_;
};

// What a call did: the text of its exception, or "returned".
std::string outcome(const std::function<void()>& call) {
    const std::string t = thrown(call);
    // Depends on the exact text that thrown() gives for a call without an exception; if that
    // changes there, it must change here too.
    return t == "nothing thrown" ? "returned" : t;
}

class QueueTest : public ::testing::Test {
protected:
    // The queues hold pointers to these members, and the tests compare addresses, so get() must
    // hand back the very same objects. As fixture members they outlive each queue made in a test
    // body.
    Integer a{1}, b{2}, c{3};
};

TEST_F(QueueTest, StandardQueueIsFirstInFirstOut) {
    StandardQueue queue;
    EXPECT_TRUE(queue.isEmpty());
    queue.put(&a);
    queue.put(&b);
    queue.put(&c);
    EXPECT_EQ(3, queue.size());
    EXPECT_EQ("[1, 2, 3]", text(queue.toString()));
    const std::unique_ptr<Iterator> it(queue.iterator());
    EXPECT_EQ(&a, it->next());
    // Starts at index 2, so the first element it yields is the third.
    const std::unique_ptr<ListIterator> from(queue.listIterator(2));
    EXPECT_EQ(&c, from->next());
    // get with an index only looks: the calls without one, which remove from the front, still
    // return all three in order.
    EXPECT_EQ(&b, queue.get(1));
    EXPECT_EQ(&a, queue.get());
    EXPECT_EQ(&b, queue.get());
    EXPECT_EQ(&c, queue.get());
    // An empty StandardQueue throws at once, where a SynchronizedQueue would wait for an element.
    EXPECT_EQ("NoSuchElementException {message: StandardQueue::get}", thrown([&] { queue.get(); }));
    EXPECT_EQ("StandardQueue", text(queue.getClassName()));
}

TEST_F(QueueTest, SynchronizedQueueTextsAndOrder) {
    SynchronizedQueue queue;
    queue.put(&a);
    queue.put(&b);
    // Iterators are refused in all three forms, though toString() still lists the elements.
    EXPECT_EQ("RuntimeException {message: SynchronizedQueue::iterator: unsupported method!}",
              thrown([&] { queue.iterator(); }));
    EXPECT_EQ("RuntimeException {message: SynchronizedQueue::listIterator: unsupported method!}",
              thrown([&] { queue.listIterator(); }));
    EXPECT_EQ("RuntimeException {message: SynchronizedQueue::listIterator: unsupported method!}",
              thrown([&] { queue.listIterator(1); }));
    EXPECT_EQ("[1, 2]", text(queue.toString()));
    EXPECT_EQ("SynchronizedQueue", text(queue.getClassName()));
    EXPECT_EQ(2, queue.size());
    EXPECT_EQ(&a, queue.get());
    EXPECT_EQ(&b, queue.get());
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ("IllegalArgumentException {message: SynchronizedQueue<init>: maxQueueSize=-1}",
              thrown([] { SynchronizedQueue(-1); }));
    EXPECT_EQ("Exception {message: Semaphore(int , int ): startCount=-1}",
              thrown([] { Semaphore("s", -1, 1); }));
}

// Two Object bases: the conversion names the list's path, and the Object
// operations answer for the elements.
TEST_F(QueueTest, SynchronizedQueueConvertsToObjectThroughTheList) {
    SynchronizedQueue queue;
    queue.put(&a);
    const Object* asObject = static_cast<const StandardQueue*>(&queue);
    EXPECT_EQ("[1]", text(asObject->toString()));
    EXPECT_TRUE(asObject->equals(asObject));
    // A plain list with the same elements must equal the queue and have the same hash, as neither
    // depends on the blocking part. The copy is checked only for its elements.
    LinkedList same;
    same.add(&a);
    EXPECT_TRUE(queue.equals(&same));
    EXPECT_EQ(same.hashCode(), asObject->hashCode());
    const std::unique_ptr<Object> copy(asObject->clone());
    EXPECT_TRUE(same.equals(copy.get()));
    EXPECT_TRUE(&queue == dynamic_cast<const SynchronizedQueue*>(asObject));
}

TEST_F(QueueTest, PutBlocksWhileTheQueueIsFull) {
    SynchronizedQueue queue(2);
    queue.put(&a);
    queue.put(&b);
    // Set before the first get(). The queue is full with two elements, so a put that waited for
    // room can return only after that get and must then read true. It is atomic because both
    // threads use it without other ordering; result and blockedUntilTaken are plain, as they are
    // written before finished.post() and read after finished.wait().
    std::atomic<bool> taken{false};
    bool blockedUntilTaken = false;
    Semaphore finished("finished", 0, 1);
    std::string result;
    Task producer([&] {
        result = outcome([&] { queue.put(&c); });
        blockedUntilTaken = taken;
        finished.post();
    });
    {
        Thread thread(&producer);
        thread.start();
        taken = true;
        EXPECT_EQ(&a, queue.get());
        EXPECT_EQ(&b, queue.get());
        // May itself have to wait until the producer, let go by the first get(), has added the
        // element.
        EXPECT_EQ(&c, queue.get());
        finished.wait();
    }
    EXPECT_EQ("returned", result);
    EXPECT_TRUE(blockedUntilTaken);
}

// Whether the release comes before or after the other thread blocks, the
// blocked call ends with InterruptedException.
TEST_F(QueueTest, ReleaseWaitersEndsBlockedCalls) {
    // Each call has a queue on which it can't proceed: get() on an empty one, and put() on one
    // with a maximum of 0, which is full from the start.
    struct Case {
        int maxQueueSize;
        std::function<void(SynchronizedQueue&)> call;
        std::string result;
    } cases[] = {
        {Integer::MAX_VALUE, [](SynchronizedQueue& q) { q.get(); },
         "InterruptedException {message: SynchronizedQueue::get}"},
        {0, [this](SynchronizedQueue& q) { q.put(&a); },
         "InterruptedException {message: SynchronizedQueue::put}"},
    };
    for (const Case& kase : cases) {
        SynchronizedQueue queue(kase.maxQueueSize);
        std::string result;
        Semaphore finished("finished", 0, 1);
        Task blocked([&] {
            result = outcome([&] { kase.call(queue); });
            finished.post();
        });
        {
            Thread thread(&blocked);
            thread.start();
            queue.releaseWaiters();
            finished.wait();
        }
        EXPECT_EQ(kase.result, result);
        // The interrupted put must not leave its element behind.
        EXPECT_EQ(0, queue.size());
    }
}

TEST(SemaphoreTest, ReleaseWakesEveryWaiterAndLeavesOneCount) {
    Semaphore semaphore("s", 0, 1);
    Semaphore done("done", 0, 3);
    Task waiter([&] {
        semaphore.wait();
        done.post();
    });
    Thread first(&waiter), second(&waiter), third(&waiter);
    first.start();
    second.start();
    third.start();
    // The release must find all three threads waiting. Without this loop it could run before some
    // of them block, and those would not be woken by it.
    while (semaphore.waiters() < 3) {
        Thread::yield();
    }
    semaphore.releaseWaiters();
    // Each waiter posts once, so three waits here return only if all three were woken.
    done.wait();
    done.wait();
    done.wait();
    // The extra count lets one more wait through at once.
    semaphore.wait();
    EXPECT_EQ(0, semaphore.waiters());
    // A count above 0 is left as it was.
    semaphore.post();
    semaphore.post();
    semaphore.releaseWaiters();
    // Both posts must still count. Had the release set the count to 1, the second of these waits
    // would block for good.
    semaphore.wait();
    semaphore.wait();
}

TEST_F(QueueTest, ReleaseOnAnIdleQueueFailsOneGet) {
    SynchronizedQueue queue;
    // Nobody is waiting, so the release stays pending and the next get() uses it up by throwing,
    // instead of blocking on the empty queue.
    queue.releaseWaiters();
    EXPECT_EQ("InterruptedException {message: SynchronizedQueue::get}",
              thrown([&] { queue.get(); }));
    // The next get blocks again until an element arrives.
    Object* got = nullptr;
    std::string result;
    Semaphore finished("finished", 0, 1);
    Task consumer([&] {
        result = outcome([&] { got = queue.get(); });
        finished.post();
    });
    // Declared last and so destroyed first, ahead of the task, semaphore and queue that it uses.
    Thread thread(&consumer);
    thread.start();
    // Whether this comes before or after the consumer blocks, its get() returns b.
    queue.put(&b);
    finished.wait();
    EXPECT_EQ("returned", result);
    EXPECT_EQ(&b, got);
}

}  // namespace
