// Reading single keys from a settings file of "key=value" lines.
#pragma once

// A line sets a key when it begins in its first column with the key, spelled
// exactly, followed by "=". Only the start of each line is kept (99 characters
// for integer keys, 249 for text keys); the rest of an over-long line is passed
// over and never read as a line of its own.

// Reads the decimal number behind "key=" (leading white space, optional sign,
// digits; the rest of the line is ignored) into value. A number beyond the range
// of int is taken as INT_MAX or INT_MIN. Lines whose value is no number are
// passed over; the first line with a number wins. Returns 0 when found, 1 when not
// (also when the file cannot be read); value is then unchanged.
int read_int_setting(const char* file_name, const char* key, int* value);

// Copies the text behind "key=" up to the end of the line, without the line
// terminator, cut to size - 1 characters, into destination (size >= 1). An empty
// value counts as not found and the search goes on. Returns 0 when found, 1 when
// not; destination then holds the empty text.
int read_text_setting(const char* file_name, const char* key, char* destination, int size);
