// Chunk expressions: the chars, words, items and lines of a text, read and written in place.

#include "host/script/ScriptInterpreter.h"
#include "host/script/ScriptMessages.h"

#include <algorithm>

namespace host {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The [first, last) bytes of each chunk of the kind; chars are not listed (each byte is one).
std::vector<std::pair<size_t, size_t>> Chunks(TChunkKind kind, std::string_view text,
                                              char delimiter) {
    std::vector<std::pair<size_t, size_t>> chunks;
    // Words are the runs between white space, so white space at either end or in a row makes no
    // empty word: "  a  b" gives [2, 3) and [5, 6).
    if (kind == TChunkKind::Word) {
        for (size_t i = 0; i < text.size();) {
            while (i < text.size() && IsSpace(text[i])) {
                ++i;
            }
            const size_t first = i;
            while (i < text.size() && !IsSpace(text[i])) {
                ++i;
            }
            if (i > first) {
                chunks.emplace_back(first, i);
            }
        }
        return chunks;
    }
    // Without this an empty text would get one empty item from the push at the end; as it stands
    // it has none.
    if (text.empty()) {
        return chunks;
    }
    size_t first = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool lineBreak = text[i] == '\r' || text[i] == '\n';
        if (kind == TChunkKind::Item ? text[i] == delimiter : lineBreak) {
            chunks.emplace_back(first, i);
            // A line may end in CR LF.
            if (kind == TChunkKind::Line && text[i] == '\r' && i + 1 < text.size() &&
                text[i + 1] == '\n') {
                ++i;
            }
            first = i + 1;
        }
    }
    // A text that ends in a line break has no empty line after it.
    if (first < text.size() || kind == TChunkKind::Item) {
        // Items keep the empty one after a final delimiter: "a," gives [0, 1) and [2, 2), where
        // the line text "a\r" gives just [0, 1).
        chunks.emplace_back(first, text.size());
    }
    return chunks;
}

size_t ChunkCount(TChunkKind kind, std::string_view text, char delimiter) {
    return kind == TChunkKind::Char ? text.size() : Chunks(kind, text, delimiter).size();
}

// The innermost container of a chunk chain: the expression whose text holds them all.
const TExpr& Base(const TExpr& chunk) {
    const TExpr* base = &chunk;
    while (base->Kind == TExprKind::Chunk) {
        base = base->Args[0].get();
    }
    return *base;
}

} // namespace

// Works from the outside in: the container's range is found first by recursion, this chunk is then
// sought within that part alone, and the result is shifted back to offsets in the whole text. For
// char 2 of word 2 of "ab cd" the word is [3, 5), the char within it [1, 2), and the answer [4,
// 5).
TScriptInterpreter::TChunkRange TScriptInterpreter::ChunkRange(const TExpr& chunk,
                                                               std::string_view text) {
    size_t offset = 0;
    std::string padding;
    if (chunk.Args[0]->Kind == TExprKind::Chunk) {
        TChunkRange outer = ChunkRange(*chunk.Args[0], text);
        offset = outer.First;
        // A container that is itself past the end brings the delimiters it lacks, and this chunk's
        // own are appended after them.
        padding = std::move(outer.Padding);
        text = text.substr(outer.First, outer.Last - outer.First);
    }
    const char delimiter = ItemDelimiter[0];
    Spend(text.size() / 64);
    const auto chunks = chunk.Chunk == TChunkKind::Char ? std::vector<std::pair<size_t, size_t>>{}
                                                        : Chunks(chunk.Chunk, text, delimiter);
    const size_t count = chunk.Chunk == TChunkKind::Char ? text.size() : chunks.size();
    const auto position = [&](const TExprPtr& expr) -> int64_t {
        // A missing position stands for the last chunk. In an empty text that is 0, which the
        // range below treats as before the start.
        if (!expr) {
            return static_cast<int64_t>(count);
        }
        const TValue value = Eval(*expr);
        const int32_t* number = value.AsInteger();
        if (!number) {
            FailNeeds("a chunk", "an integer position", value);
        }
        return *number;
    };
    const int64_t from = position(chunk.A);
    const int64_t to = chunk.B ? position(chunk.B) : from;
    const auto start = [&](int64_t n) {
        return chunk.Chunk == TChunkKind::Char ? static_cast<size_t>(n - 1)
                                               : chunks[static_cast<size_t>(n - 1)].first;
    };
    const auto end = [&](int64_t n) {
        return chunk.Chunk == TChunkKind::Char ? static_cast<size_t>(n)
                                               : chunks[static_cast<size_t>(n - 1)].second;
    };
    TChunkRange range;
    range.Padding = std::move(padding);
    // No chunk matches here, so the range is empty: at the container's start for a position below
    // 1, at its end when the positions run backwards. A read then gives an empty string.
    if (from < 1 || to < from) {
        range.First = range.Last = from < 1 ? 0 : text.size();
    } else if (from > static_cast<int64_t>(count)) {
        range.First = range.Last = text.size();
        if (chunk.Chunk == TChunkKind::Item || chunk.Chunk == TChunkKind::Line) {
            // The chunk after the last begins after one more delimiter, unless the text is
            // empty or (for lines) already ends in a line break.
            const bool open = text.empty() || (chunk.Chunk == TChunkKind::Line &&
                                               (text.back() == '\r' || text.back() == '\n'));
            // For item 5 of "a,b" the count is 2 and 3 delimiters are missing, so writing x gives
            // "a,b,,,x". For item 3 of an empty text one fewer is needed, 3 - 0 - 1 = 2, which
            // gives ",,x".
            const int64_t missing = from - static_cast<int64_t>(count) - (open ? 1 : 0);
            range.Padding.append(static_cast<size_t>(missing),
                                 chunk.Chunk == TChunkKind::Line ? '\r' : delimiter);
        }
    } else {
        range.First = start(from);
        range.Last = end(std::min<int64_t>(to, static_cast<int64_t>(count)));
        range.Found = true;
    }
    range.First += offset;
    range.Last += offset;
    // The container's bounds let WriteChunk delete a neighbouring delimiter without reaching
    // outside the container.
    range.Begin = offset;
    range.End = offset + text.size();
    return range;
}

TValue TScriptInterpreter::EvalChunk(const TExpr& expr) {
    const std::string text = Text(Eval(Base(expr)));
    const TChunkRange range = ChunkRange(expr, text);
    return TValue::String(std::string_view(text).substr(range.First, range.Last - range.First));
}

TValue TScriptInterpreter::EvalChunkCount(const TExpr& expr) {
    const std::string text = Text(Eval(*expr.A));
    Spend(text.size() / 64);
    return TValue::Integer(static_cast<int32_t>(ChunkCount(expr.Chunk, text, ItemDelimiter[0])));
}

void TScriptInterpreter::WriteChunk(const TStmt& stmt, std::string_view part, int mode) {
    // The positions are worked out on a copy: evaluating them may run handlers.
    const TExpr& chunk = *stmt.B;
    const TExpr& base = Base(chunk);
    const bool property = base.Kind == TExprKind::Property;
    std::string text = property ? Text(EvalProperty(base)) : TargetText(stmt);
    TChunkRange range = ChunkRange(chunk, text);
    std::string written;
    if (mode == 3) {
        // Deleting an item, line or word takes the delimiter after it (or before the last) within
        // its container.
        if (!range.Found) {
            return;
        }
        if (chunk.Chunk == TChunkKind::Word) {
            size_t after = range.Last;
            while (after < range.End && IsSpace(text[after])) {
                ++after;
            }
            // For word 2 of "a b c" the space after it goes, which leaves "a c". With no word left
            // after it, the white space before it goes as well, so "a b" becomes "a".
            if (after == range.End) {
                while (range.First > range.Begin && IsSpace(text[range.First - 1])) {
                    --range.First;
                }
            }
            range.Last = after;
        } else if (chunk.Chunk != TChunkKind::Char) {
            if (range.Last < range.End) {
                range.Last += std::string_view(text).substr(range.Last).starts_with("\r\n") ? 2 : 1;
            } else if (range.First > range.Begin) {
                --range.First;
                if (range.First > range.Begin && text[range.First] == '\n' &&
                    text[range.First - 1] == '\r') {
                    --range.First;
                }
            }
        }
        written = text.substr(0, range.First) + text.substr(range.Last);
    } else {
        if (text.size() + range.Padding.size() + part.size() > Limits.StringBytes) {
            Fail(std::string(ScriptMessages::StringTooLong));
        }
        // Mode 0 replaces the range, mode 1 inserts after it and the remaining mode inserts before
        // it. With x and word 1 of "a b" the results are "x b", "ax b" and "xa b". The padding
        // goes in front of the part.
        const size_t at = mode == 1 ? range.Last : range.First;
        const size_t cut = mode == 0 ? range.Last : at;
        written.reserve(text.size() + range.Padding.size() + part.size());
        written.append(text, 0, at).append(range.Padding).append(part).append(text, cut);
    }
    Spend(written.size() / 64);
    ChargeBytes(written.size());
    if (property) {
        SetProperty(Eval(*base.A), base.Name, MakeString(std::move(written)));
        return;
    }
    TargetText(stmt) = std::move(written);
}

} // namespace host
