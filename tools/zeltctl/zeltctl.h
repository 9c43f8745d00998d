// Shared by zeltctl's commands.
#pragma once

#include <string>
#include <vector>

// Prints "zeltctl: why" on standard error; returns `code`.
int fail(int code, const std::string& why);
// UTF-8 command-line text to and from UTF-16; widen fails on invalid UTF-8.
bool widen(const std::string& in, std::u16string& out);
std::string narrow(const std::u16string& in);

// zeltctl context PRINTER [--reopen]
int contextCommand(const std::vector<std::string>& args);

// zeltctl items [NAME|ID]: the setting items (id, name, type, section,
// offset), or one item with its symbol, store and value list.
int itemsCommand(const std::vector<std::string>& args);
// zeltctl symbols NAME: what a name means to the tables (symbol and item,
// value or bit-field name, message, or a plain item name).
int symbolsCommand(const std::vector<std::string>& args);
