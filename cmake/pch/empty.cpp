// Holds only the precompiled headers of its target.
