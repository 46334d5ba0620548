// Anchor of the precompiled Qt headers that every library of the project shares.
