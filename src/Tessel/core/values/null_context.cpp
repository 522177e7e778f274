/*
 * Creates the shared context on the first call and returns that same object afterwards.
 */
#include "Tessel/core/values/null_context.h"

CNullContext& GetNullContext() {
    static CNullContext context;
    return context;
}
