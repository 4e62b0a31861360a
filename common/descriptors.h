// Standard descriptors of a program that opens files.
#pragma once

// Makes sure descriptors 0, 1 and 2 are open before the program opens a file
// of its own, so that no file it opens takes the place of standard input,
// output or error and receives its messages. A closed descriptor is given
// /dev/null, opened so that its use still fails as on a closed descriptor
// (reading from 1 and 2, writing to 0): a program with something to write
// still reports the write error. Call it first in main.
void ensure_standard_descriptors();

// True when ensure_standard_descriptors found descriptor `fd` (0, 1 or 2)
// closed. A name that leads to it (/dev/stdout, /dev/fd/1) opens /dev/null
// anew, in any mode: a program that writes into a file by name checks it.
bool standard_descriptor_was_closed(int fd);
