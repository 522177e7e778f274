#pragma once
// The empty context that tool and element constructors take as their
// default context argument: it carries nothing. One process-wide instance
// serves callers that need a lasting one; callers may also make their own.
class CNullContext {
public:
    CNullContext() = default;
    virtual ~CNullContext() = default;
};

// The process-wide instance.
CNullContext& GetNullContext();
