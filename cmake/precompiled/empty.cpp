// The source the shared precompiled Qt headers are compiled with.
