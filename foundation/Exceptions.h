#pragma once

#include "foundation/Throwable.h"

// The kinds of failure. They add nothing to Throwable but their place in the
// tree, so that a handler catches exactly the kinds it can deal with.

// Failures that are not exceptions; a thread body that lets one escape ends the process.
class Error : public Throwable {
public:
    using Throwable::Throwable;
};

// Base of everything the libraries throw.
class Exception : public Throwable {
public:
    using Throwable::Throwable;
};

class RuntimeException : public Exception {
public:
    using Exception::Exception;
};

class IndexOutOfBoundsException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class StringIndexOutOfBoundsException : public IndexOutOfBoundsException {
public:
    using IndexOutOfBoundsException::IndexOutOfBoundsException;
};

class IllegalArgumentException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class NumberFormatException : public IllegalArgumentException {
public:
    using IllegalArgumentException::IllegalArgumentException;
};

class NullPointerException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class NoSuchElementException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class IllegalThreadStateException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

class IllegalStateException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// A blocked put or get of a synchronized queue that was woken and cannot proceed.
class InterruptedException : public Exception {
public:
    using Exception::Exception;
};

class IoException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// Time-outs.
class InterruptedIoException : public IoException {
public:
    using IoException::IoException;
};

class EofException : public IoException {
public:
    using IoException::IoException;
};

// A file operation refused for lack of access rights.
class SecurityException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};
