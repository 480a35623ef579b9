// Headless back end: see HeadlessBackend.h
