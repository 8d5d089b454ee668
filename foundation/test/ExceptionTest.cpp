/*
 * Checks the exception hierarchy by throwing heap objects as pointers and seeing which handler
 * takes them. It also checks the names and texts the classes print, and what a clone or a copy
 * keeps. Each caught pointer is deleted by its handler or handed to a smart pointer, while objects
 * that are not thrown are locals or owned by smart pointers.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Exceptions.h"
#include "sim/fixtures/foundation/Text.h"

namespace {

// Which handler of a chain catches a thrown pointer: the first that matches.
template <class E>
std::string caughtBy(E* e) {
    try {
        // A throw goes by the static type of the pointer, which is why this is a template: passed
        // as Throwable*, an IoException would reach only the last handler. Derived classes stand
        // before their bases, since otherwise the base handler would take them first.
        throw e;
    } catch (InterruptedException* c) {
        delete c;
        return "InterruptedException";
    } catch (InterruptedIoException* c) {
        delete c;
        return "InterruptedIoException";
    } catch (IoException* c) {
        delete c;
        return "IoException";
    } catch (IndexOutOfBoundsException* c) {
        delete c;
        return "IndexOutOfBoundsException";
    } catch (IllegalArgumentException* c) {
        delete c;
        return "IllegalArgumentException";
    } catch (RuntimeException* c) {
        delete c;
        return "RuntimeException";
    } catch (Exception* c) {
        delete c;
        return "Exception";
    } catch (Throwable* c) {
        delete c;
        return "Throwable";
    }
}

TEST(ExceptionTest, HandlersCatchTheirClassAndItsDescendants) {
    EXPECT_EQ("IoException", caughtBy(new IoException()));
    EXPECT_EQ("InterruptedIoException", caughtBy(new InterruptedIoException()));
    // EofException has no handler of its own in the chain, so the result shows its base. The same
    // holds for the string index, number format, element and security cases below.
    EXPECT_EQ("IoException", caughtBy(new EofException()));
    EXPECT_EQ("IndexOutOfBoundsException", caughtBy(new StringIndexOutOfBoundsException()));
    EXPECT_EQ("IllegalArgumentException", caughtBy(new NumberFormatException()));
    EXPECT_EQ("RuntimeException", caughtBy(new NoSuchElementException()));
    EXPECT_EQ("RuntimeException", caughtBy(new SecurityException()));
    EXPECT_EQ("InterruptedException", caughtBy(new InterruptedException()));
    EXPECT_EQ("Exception", caughtBy(new Exception()));
    // Error is a Throwable but not an Exception, so a handler for Exception does not stop it.
    EXPECT_EQ("Throwable", caughtBy(new Error()));
}

TEST(ExceptionTest, InterruptedIoExceptionIsNoInterruptedException) {
    try {
        // The inner handler must not match, despite the similar name; the exception then passes on
        // to the outer one, which knows it only as an Exception.
        try {
            throw new InterruptedIoException("DataLinkInputStream::read: time-out");
        } catch (InterruptedException* e) {
            delete e;
            FAIL() << "caught as InterruptedException";
        }
    } catch (Exception* e) {
        const std::unique_ptr<Exception> owned(e);
        EXPECT_EQ("DataLinkInputStream::read: time-out", text(e->getMessage()));
    }
}

TEST(ExceptionTest, EveryClassNamesItselfAndPrintsItsMessage) {
    // Held through the base class, so the names and texts checked below must come from virtual
    // calls.
    const std::unique_ptr<Throwable> all[] = {
        std::make_unique<Throwable>("m"),
        std::make_unique<Error>("m"),
        std::make_unique<Exception>("m"),
        std::make_unique<RuntimeException>("m"),
        std::make_unique<IndexOutOfBoundsException>("m"),
        std::make_unique<StringIndexOutOfBoundsException>("m"),
        std::make_unique<IllegalArgumentException>("m"),
        std::make_unique<NumberFormatException>("m"),
        std::make_unique<NullPointerException>("m"),
        std::make_unique<NoSuchElementException>("m"),
        std::make_unique<IllegalThreadStateException>("m"),
        std::make_unique<IllegalStateException>("m"),
        std::make_unique<InterruptedException>("m"),
        std::make_unique<IoException>("m"),
        std::make_unique<InterruptedIoException>("m"),
        std::make_unique<EofException>("m"),
        std::make_unique<SecurityException>("m"),
    };
    // Paired with the objects above by index, so a new class has to be inserted at the same place
    // in both lists.
    const char* names[] = {
        "Throwable",
        "Error",
        "Exception",
        "RuntimeException",
        "IndexOutOfBoundsException",
        "StringIndexOutOfBoundsException",
        "IllegalArgumentException",
        "NumberFormatException",
        "NullPointerException",
        "NoSuchElementException",
        "IllegalThreadStateException",
        "IllegalStateException",
        "InterruptedException",
        "IoException",
        "InterruptedIoException",
        "EofException",
        "SecurityException",
    };
    for (std::size_t i = 0; i < std::size(all); ++i) {
        EXPECT_EQ(names[i], text(all[i]->getClassName()));
        EXPECT_EQ(std::string(names[i]) + " {message: m}", text(all[i]->toString()));
    }
}

TEST(ExceptionTest, WithoutMessagePrintsEmptyBraces) {
    InterruptedIoException e;
    // A default-constructed exception has an empty message, and the braces are printed without a
    // message label.
    EXPECT_EQ("", text(e.getMessage()));
    EXPECT_EQ("InterruptedIoException {}", text(e.toString()));
    NoSuchElementException n("StandardQueue::get");
    EXPECT_EQ("NoSuchElementException {message: StandardQueue::get}", text(n.toString()));
}

TEST(ExceptionTest, CloneIsAPlainObjectAndCopiesKeepTheMessage) {
    IoException e("File::open");
    const std::unique_ptr<Object> c(e.clone());
    // The clone loses its class and reports itself as a plain Object, so clone cannot be used to
    // keep an exception for later. The copy constructor below does keep the message.
    EXPECT_EQ("Object", text(c->getClassName()));
    EXPECT_FALSE(e.equals(c.get()));
    const IoException copy(e);
    EXPECT_EQ("File::open", text(copy.getMessage()));
    EXPECT_TRUE(e.equals(&e));
    // Equality is identity, so even a copy with the same class and message is unequal.
    EXPECT_FALSE(e.equals(&copy));
}

}  // namespace
