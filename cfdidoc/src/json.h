#pragma once
// Just enough JSON for a REST stamping provider: read an answer, write a string literal.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cfdidoc::json {

struct Member;

struct Value {
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    std::string text;  // a string's UTF-8 value, or a number as written
    std::vector<Value> items;
    // A vector of a type completed below: a pair would need Value whole where it is declared.
    std::vector<Member> members;

    // The member named key of an object; null when absent or when this is no object.
    const Value* get(std::string_view key) const;
    // A string's value, or a number as written; empty for anything else.
    std::string string() const;
    bool isNull() const { return type == Type::Null; }
};

struct Member {
    std::string key;
    Value value;
};

// Nullopt when text is not one whole JSON value (nesting past 64 levels counts as invalid).
std::optional<Value> parse(std::string_view text);

// The UTF-8 text as a JSON string literal, quotes included.
std::string quote(std::string_view utf8);

}  // namespace cfdidoc::json
