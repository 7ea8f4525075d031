// The precompiled headers are made from this empty file.
