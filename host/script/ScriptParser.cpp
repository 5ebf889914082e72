/*
 * Turns a script's text into a tree of handlers by recursive descent over a token vector, then
 * binds the names in it. CompileScript and CompileExpression each build a TParser, whose
 * constructor scans the text, and call one public method once, since that moves the result out.
 * While a body is read, a bare name becomes a FreeName node and is noted with its address in the
 * handler's THandlerNames. Resolve later turns these into locals, globals or properties, when the
 * declarations are all known. Errors leave as EScriptSyntax, except where a trial reading catches
 * them and rewinds.
 */
#include "host/script/ScriptParser.h"

#include "host/script/ScriptMessages.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace host {

namespace {

// Deeper nesting than any script needs; keeps hostile texts from exhausting the stack while
// they are compiled, run and freed.
constexpr int MaxNesting = 200;

// Keywords are held as symbols, so the parser compares symbols and not spellings. Only those
// listed in Reserved are barred as names. Others, such as `to`, `in` or `frame`, count as keywords
// just where the grammar looks for them, and Name still accepts them.
struct TKeywords {
    TSymbol On = SymbolOf("on"), End = SymbolOf("end"), Global = SymbolOf("global"),
            Put = SymbolOf("put"), Set = SymbolOf("set"), To = SymbolOf("to"), If = SymbolOf("if"),
            Then = SymbolOf("then"), Else = SymbolOf("else"), Repeat = SymbolOf("repeat"),
            While = SymbolOf("while"), With = SymbolOf("with"), In = SymbolOf("in"),
            Down = SymbolOf("down"), Exit = SymbolOf("exit"), Next = SymbolOf("next"),
            Return = SymbolOf("return"), Halt = SymbolOf("halt"), Go = SymbolOf("go"),
            Frame = SymbolOf("frame"), The = SymbolOf("the"), And = SymbolOf("and"),
            Or = SymbolOf("or"), Not = SymbolOf("not"), Mod = SymbolOf("mod"),
            Contains = SymbolOf("contains"), Starts = SymbolOf("starts"), True = SymbolOf("true"),
            False = SymbolOf("false"), Void = SymbolOf("void"), Empty = SymbolOf("empty"),
            Quote = SymbolOf("quote"), Tab = SymbolOf("tab"), Space = SymbolOf("space"),
            Milliseconds = SymbolOf("milliseconds"), Ticks = SymbolOf("ticks"),
            Case = SymbolOf("case"), Of = SymbolOf("of"), Otherwise = SymbolOf("otherwise"),
            Into = SymbolOf("into"), After = SymbolOf("after"), Before = SymbolOf("before"),
            Delete = SymbolOf("delete"), Property = SymbolOf("property"), New = SymbolOf("new"),
            Number = SymbolOf("number"), Last = SymbolOf("last"), Sprite = SymbolOf("sprite"),
            Member = SymbolOf("member"), Script = SymbolOf("script"), CastLib = SymbolOf("castLib"),
            Field = SymbolOf("field"), Text = SymbolOf("text"), ParamCount = SymbolOf("paramCount"),
            Result = SymbolOf("result"), ItemDelimiter = SymbolOf("itemDelimiter"),
            MaxInteger = SymbolOf("maxInteger"), Platform = SymbolOf("platform");
    // char word item line, and their plurals for `the number of`.
    std::array<TSymbol, 4> Chunks{SymbolOf("char"), SymbolOf("word"), SymbolOf("item"),
                                  SymbolOf("line")};
    // ChunkOf turns a position in either array into a TChunkKind, so both must keep the order of
    // that enum and of each other.
    std::array<TSymbol, 4> ChunksPlural{SymbolOf("chars"), SymbolOf("words"), SymbolOf("items"),
                                        SymbolOf("lines")};

    // Words that cannot name a variable or handler.
    bool Reserved(TSymbol word) const {
        // Name refuses these words, and StartsOperand takes them as a sign that no operand
        // follows. `return` is listed although it is also a constant in expressions; Word handles
        // that use before Name could refuse it.
        const TSymbol reserved[] = {On,   End,    Global,    Put,    Set,     If,       Then,
                                    Else, Repeat, Exit,      Next,   Return,  Halt,     Go,
                                    The,  And,    Or,        Not,    Mod,     Contains, Starts,
                                    Case, Of,     Otherwise, Delete, Property};
        return std::ranges::find(reserved, word) != std::end(reserved);
    }
    std::optional<TChunkKind> ChunkOf(TSymbol word, bool plural = false) const {
        const auto& names = plural ? ChunksPlural : Chunks;
        const auto found = std::ranges::find(names, word);
        if (found == names.end()) {
            return std::nullopt;
        }
        // `item` and `items` both stand at position 2 of their arrays, so singular and plural give
        // the same kind.
        return static_cast<TChunkKind>(found - names.begin());
    }
};

// Built on the first call and shared by later parsers. The language makes the initialisation of a
// local static thread-safe, and the reference stays valid until the program ends.
const TKeywords& Keywords() {
    static const TKeywords keywords;
    return keywords;
}

// What a handler's body names, resolved once the whole script is read.
struct THandlerNames {
    // In the order declared, which becomes the order of the first slots.
    std::vector<TSymbol> Parameters;
    // Names from `global` lines inside the body. They hold for the whole handler, even for lines
    // above the `global`, because names are bound after the body is read.
    std::unordered_set<TSymbol> Globals;
    // The addresses are those of heap nodes, which stay put while their unique_ptr is moved about.
    // Code that throws a node away must also remove its entry, or Resolve would write through a
    // dangling pointer.
    std::vector<std::pair<TExpr*, TSymbol>> Reads;
    // Each entry points at the Target inside a heap-held TStmt, so a statement must be passed on
    // as its unique_ptr and not copied into another object.
    std::vector<std::pair<TTarget*, TSymbol>> Writes;
};

// The parser has one position in the tokens. Take functions move it only on a match, Expect
// functions raise an error instead. Statement readers leave the end of their line to the caller,
// and Block stops in front of the closing word, which Close or Handler then reads.
class TParser {
public:
    // Tokens view into `text` and `globals` is kept by reference, so both must outlive the parser.
    // An error in the scan leaves from here, before any parsing.
    TParser(std::string_view name, std::string_view text, const TGlobalSlots& globals)
        : K(Keywords()), Tokens(ScanScript(text)), Globals(globals) {
        Script.Name = name;
    }

    // Accepts `global`, `property` and `on` at the top level. Binding waits until the loop is
    // over, so a `property` or `global` line also reaches handlers written above it.
    TCompiledScript All() {
        std::unordered_set<TSymbol> defined;
        while (!At(TTokenKind::End)) {
            if (Take(TTokenKind::LineEnd)) {
                continue;
            }
            if (TakeWord(K.Global)) {
                GlobalNames(ScriptGlobals);
                ExpectLineEnd();
                continue;
            }
            if (TakeWord(K.Property)) {
                do {
                    const TSymbol name = Name();
                    // A property named twice is kept once, at the place of its first mention.
                    if (std::ranges::find(Script.Properties, name) == Script.Properties.end()) {
                        Script.Properties.push_back(name);
                    }
                } while (TakeOperator(","));
                ExpectLineEnd();
                continue;
            }
            if (!TakeWord(K.On)) {
                Fail(ScriptMessages::ExpectedHandler);
            }
            auto handler = Handler();
            // insert reports false for a name already there. The handler's own line is passed
            // because the position is by now past its `end`.
            if (!defined.insert(handler->Name).second) {
                Fail(ScriptMessages::HandlerTwice(SymbolName(handler->Name)), handler->Line);
            }
            Script.Handlers.push_back(std::move(handler));
        }
        for (size_t i = 0; i < Script.Handlers.size(); ++i) {
            // Names[i] belongs to Handlers[i]: Handler adds one entry for each handler it reads,
            // and an error in between ends the whole compile.
            Resolve(*Script.Handlers[i], Names[i]);
        }
        // Either a property or a `new` handler makes the script a parent. This has to be worked
        // out before Script is moved from on the next line.
        Script.Parent = !Script.Properties.empty() || Script.Handler(K.New) != nullptr;
        return std::move(Script);
    }

    // The whole text as one expression, in a handler that returns it.
    TCompiledScript WholeExpression(int line) {
        // `line` goes into the handler and its statement, while a syntax error here still carries
        // the line counted inside `text`.
        auto handler = std::make_unique<THandler>();
        handler->Script = Script.Name;
        handler->Line = line;
        // Word notes each variable it reads through Current, so an entry is needed even though
        // this handler has no parameters.
        Current = &Names.emplace_back();
        auto stmt = Make(TStmtKind::Return, line);
        // Blank lines are allowed before and after the expression, but a second expression on a
        // later line fails the End test below.
        while (Take(TTokenKind::LineEnd)) {
        }
        stmt->A = Expression();
        while (Take(TTokenKind::LineEnd)) {
        }
        if (!At(TTokenKind::End)) {
            Fail(ScriptMessages::ExpectedLineEnd);
        }
        handler->Body.push_back(std::move(stmt));
        // No parameters, writes, globals or properties were gathered on this path, so names stay
        // FreeName and the handler gets 0 slots.
        Resolve(*handler, *Current);
        Script.Handlers.push_back(std::move(handler));
        return std::move(Script);
    }

private:
    // Nesting of expressions and blocks, checked against MaxNesting.
    class TNest {
    public:
        explicit TNest(TParser& parser) : Parser(parser) {
            // A depth of 200 passes and 201 raises the error.
            if (++Parser.Depth > MaxNesting) {
                Parser.Fail(ScriptMessages::TooDeep);
            }
        }
        ~TNest() { --Parser.Depth; }
        // A copy would take its level off Depth a second time when destroyed.
        TNest(const TNest&) = delete;
        TNest& operator=(const TNest&) = delete;

    private:
        TParser& Parser;
    };

    // Operators chained at one level (a + b + c) nest the tree as deeply as brackets do: each
    // counts against MaxNesting until the chain's function returns.
    class TChain {
    public:
        explicit TChain(TParser& parser) : Parser(parser) {}
        // Takes back all links together: `a + b + c` links twice, so 2 comes off Depth when Sum
        // returns.
        ~TChain() { Parser.Depth -= Links; }
        TChain(const TChain&) = delete;
        TChain& operator=(const TChain&) = delete;
        void Link() {
            // Links is raised before the check so that the destructor still takes off the right
            // number when Fail throws.
            ++Links;
            if (++Parser.Depth > MaxNesting) {
                Parser.Fail(ScriptMessages::TooDeep);
            }
        }

    private:
        TParser& Parser;
        int Links = 0;
    };

    // A line of 0 means the line of the current token; real lines count from 1. Callers that have
    // read past the fault pass the line themselves. Because this never returns, functions that end
    // in Fail need no return value after it.
    [[noreturn]] void Fail(std::string_view what, int line = 0) const {
        throw EScriptSyntax(line ? line : Peek().Line, std::string(what));
    }

    const TToken& Peek(size_t ahead = 0) const {
        // Looking past the end gives the last token, End, so lookahead needs no bounds checks.
        // This relies on the scan leaving at least that one token, as size() - 1 would wrap on an
        // empty vector.
        return Tokens[std::min(Pos + ahead, Tokens.size() - 1)];
    }
    bool At(TTokenKind kind) const { return Peek().Kind == kind; }
    bool AtWord(TSymbol word) const {
        // The kind is tested as well because a #name token also fills Name: `#end` must not close
        // a block.
        return Peek().Kind == TTokenKind::Word && Peek().Name == word;
    }
    bool AtOperator(std::string_view op) const {
        // The whole operator is compared, so "<" does not match a "<=" token and Comparison may
        // test them in any order.
        return Peek().Kind == TTokenKind::Operator && Peek().Text == op;
    }
    bool AtLineEnd() const { return At(TTokenKind::LineEnd) || At(TTokenKind::End); }

    const TToken& Advance() {
        const TToken& token = Tokens[Pos];
        // The position stays on End however often this is called. The returned reference remains
        // valid after the move, since Tokens does not change once it is built.
        if (Pos + 1 < Tokens.size()) {
            ++Pos;
        }
        return token;
    }
    bool Take(TTokenKind kind) {
        if (!At(kind)) {
            return false;
        }
        Advance();
        return true;
    }
    bool TakeWord(TSymbol word) {
        if (!AtWord(word)) {
            return false;
        }
        Advance();
        return true;
    }
    bool TakeOperator(std::string_view op) {
        if (!AtOperator(op)) {
            return false;
        }
        Advance();
        return true;
    }
    void ExpectWord(TSymbol word) {
        if (!TakeWord(word)) {
            Fail(ScriptMessages::ExpectedWord(SymbolName(word)));
        }
    }
    void ExpectOperator(std::string_view op) {
        if (!TakeOperator(op)) {
            Fail(ScriptMessages::ExpectedWord(op));
        }
    }
    void ExpectLineEnd() {
        // The end of the text counts as a line end but is left unread, so the last line needs no
        // newline and callers can still see End.
        if (!AtLineEnd()) {
            Fail(ScriptMessages::ExpectedLineEnd);
        }
        Take(TTokenKind::LineEnd);
    }
    // A name that may be a variable or handler.
    TSymbol Name() {
        if (!At(TTokenKind::Word) || K.Reserved(Peek().Name)) {
            Fail(ScriptMessages::ExpectedName);
        }
        return Advance().Name;
    }

    void GlobalNames(std::unordered_set<TSymbol>& into) {
        // Used for top-level lines and for lines in a body, with a different set each time;
        // repeated names merge in the set.
        do {
            into.insert(Name());
        } while (TakeOperator(","));
    }

    // Expects `on` to be taken already, and reads the name, the parameters, the body and the
    // closing `end`.
    std::unique_ptr<THandler> Handler() {
        auto handler = std::make_unique<THandler>();
        handler->Line = Peek().Line;
        handler->Script = Script.Name;
        handler->Name = Name();
        // CallOf tries built-ins first, so a handler under such a name could not be reached by an
        // ordinary call. `new` is the one exception, and it also marks the script as a parent in
        // All.
        if (FindBuiltin(handler->Name) && handler->Name != K.New) {
            Fail(ScriptMessages::HandlerIsBuiltin(SymbolName(handler->Name)), handler->Line);
        }
        Current = &Names.emplace_back();
        const bool parenthesised = TakeOperator("(");
        // Takes `on f a, b`, `on f(a, b)`, `on f()` and a bare `on f`. The test for ")" lets the
        // empty brackets through without asking for a name.
        if (!AtLineEnd() && !AtOperator(")")) {
            do {
                const TSymbol parameter = Name();
                if (std::ranges::find(Current->Parameters, parameter) !=
                    Current->Parameters.end()) {
                    Fail(ScriptMessages::ParameterTwice(SymbolName(parameter)));
                }
                Current->Parameters.push_back(parameter);
            } while (TakeOperator(","));
        }
        if (parenthesised) {
            ExpectOperator(")");
        }
        ExpectLineEnd();
        const std::string opener = "on " + SymbolName(handler->Name);
        // Word 0 marks a handler, for which FailOpen asks for plain `end`, as the name after it is
        // optional. The entry must be pushed before Block, which reports an unfinished text
        // through the innermost one.
        Open.push_back({0, opener, handler->Line});
        handler->Body = Block();
        // Block also stops at these words, and directly inside a handler they belong to nothing.
        if (AtWord(K.Else) || AtWord(K.Otherwise)) {
            Fail(ScriptMessages::Stray(Peek().Text));
        }
        ExpectWord(K.End);
        // `end` may stand alone or be followed by the handler's name. A leftover such as `end
        // repeat` is reported with the line on which the handler began.
        if (At(TTokenKind::Word) && Peek().Name == handler->Name) {
            Advance();
        } else if (!AtLineEnd()) {
            Fail(ScriptMessages::EndExpected("end", opener, handler->Line,
                                             "end " + std::string(Peek().Text)));
        }
        Open.pop_back();
        ExpectLineEnd();
        return handler;
    }

    // Statements up to a line that starts with "end", "else" or "otherwise"; the end of the
    // text names the construct that is still open.
    TBlock Block() {
        TNest nest(*this);
        TBlock block;
        for (;;) {
            if (Take(TTokenKind::LineEnd)) {
                continue;
            }
            if (At(TTokenKind::End)) {
                FailOpen();
            }
            // The word is not consumed: the caller knows which construct is open and whether this
            // word may end or continue it.
            if (AtWord(K.End) || AtWord(K.Else) || AtWord(K.Otherwise)) {
                return block;
            }
            block.push_back(Statement());
            // Also refuses a second statement on the same line.
            ExpectLineEnd();
        }
    }

    [[noreturn]] void FailOpen() const {
        const TOpen& open = Open.back();
        // The error carries the line where reading stopped, while its text names the line where
        // the construct began.
        Fail(ScriptMessages::EndExpected(open.Word ? "end " + SymbolName(open.Word) : "end",
                                         open.Opener, open.Line));
    }

    // "end WORD" closing the innermost construct.
    void Close() {
        // A reference into Open, so pop_back has to come after its last use in the messages below.
        const TOpen& open = Open.back();
        if (!AtWord(K.End)) {
            // An `else` within a `repeat` or a `case` is stray. With an `if` open, it is one that
            // follows the final `else`, and the answer is that `end if` was expected.
            if (AtWord(K.Else) && open.Word != K.If) {
                Fail(ScriptMessages::Stray("else"));
            }
            FailOpen();
        }
        // Both words are checked before either is taken, so a mismatch such as `end if` for a
        // `repeat` is reported at the `end` itself.
        if (Peek(1).Kind != TTokenKind::Word || Peek(1).Name != open.Word) {
            const std::string found =
                Peek(1).Kind == TTokenKind::Word ? "end " + std::string(Peek(1).Text) : "end";
            Fail(ScriptMessages::EndExpected("end " + SymbolName(open.Word), open.Opener, open.Line,
                                             found));
        }
        Advance();
        Advance();
        Open.pop_back();
    }

    std::unique_ptr<TStmt> Make(TStmtKind kind, int line) {
        auto stmt = std::make_unique<TStmt>();
        stmt->Kind = kind;
        stmt->Line = line;
        return stmt;
    }

    // One statement, without the end of its line.
    std::unique_ptr<TStmt> Statement() {
        // Block already counts a level, but one-line forms such as `if a then if b then ...` nest
        // through Statement alone and have to be counted here.
        TNest nest(*this);
        const int line = Peek().Line;
        if (TakeWord(K.Put)) {
            return Put(line);
        }
        if (TakeWord(K.Set)) {
            // Postfix and not Expression, because Expression would read the `=` of `set x = 5` as
            // a comparison.
            TExprPtr target = Postfix();
            if (!TakeWord(K.To) && !TakeOperator("=")) {
                Fail(ScriptMessages::Needs("set", "`to`"));
            }
            return Assignment(std::move(target), line);
        }
        // `the` is only looked at here, since Postfix must meet it again to build the node through
        // The.
        if (AtWord(K.The)) {
            TExprPtr target = Postfix();
            if (!TakeOperator("=")) {
                Fail(ScriptMessages::ExpectedStatement);
            }
            return Assignment(std::move(target), line);
        }
        if (TakeWord(K.Delete)) {
            auto stmt = Make(TStmtKind::Delete, line);
            // The chunk stays in B, and ChunkTarget finds the variable to be written underneath
            // it.
            stmt->B = Unary();
            if (stmt->B->Kind != TExprKind::Chunk) {
                Fail(ScriptMessages::Needs("delete", "a chunk of a variable or a property"));
            }
            ChunkTarget(*stmt, "delete");
            return stmt;
        }
        if (TakeWord(K.Case)) {
            return Case(line);
        }
        if (TakeWord(K.Global)) {
            GlobalNames(Current->Globals);
            // The line did its work when the names were noted, so its statement carries no
            // expression.
            return Make(TStmtKind::Evaluate, line);
        }
        if (TakeWord(K.If)) {
            return If(line);
        }
        if (TakeWord(K.Repeat)) {
            return Repeat(line);
        }
        if (TakeWord(K.Exit)) {
            if (TakeWord(K.Repeat)) {
                InLoop("exit repeat");
                return Make(TStmtKind::ExitRepeat, line);
            }
            return Make(TStmtKind::Exit, line);
        }
        if (TakeWord(K.Next)) {
            ExpectWord(K.Repeat);
            InLoop("next repeat");
            return Make(TStmtKind::NextRepeat, line);
        }
        if (TakeWord(K.Return)) {
            auto stmt = Make(TStmtKind::Return, line);
            // A plain `return` has no value. The test for `else` serves one-line forms such as `if
            // a then return else x = 1`.
            if (!AtLineEnd() && !AtWord(K.Else)) {
                stmt->A = Expression();
            }
            return stmt;
        }
        if (TakeWord(K.Halt)) {
            return Make(TStmtKind::Halt, line);
        }
        if (AtWord(K.Else) || AtWord(K.Otherwise)) {
            Fail(ScriptMessages::Stray(Peek().Text));
        }
        if (TakeWord(K.Go)) {
            // Both words are optional, so `go 5`, `go to 5`, `go frame 5` and `go to frame 5` give
            // the same statement.
            TakeWord(K.To);
            TakeWord(K.Frame);
            auto stmt = Make(TStmtKind::Go, line);
            stmt->A = Expression();
            return stmt;
        }
        return CallOrAssignment(line);
    }

    // put A, or put A into/after/before a variable, a chunk of one, or a property.
    std::unique_ptr<TStmt> Put(int line) {
        TExprPtr value = Expression();
        // Kept in Step: 0 for into, 1 for after, 2 for before. -1 means no destination was given,
        // and the statement stays a plain Put.
        int mode = -1;
        if (TakeWord(K.Into)) {
            mode = 0;
        } else if (TakeWord(K.After)) {
            mode = 1;
        } else if (TakeWord(K.Before)) {
            mode = 2;
        }
        if (mode < 0) {
            auto stmt = Make(TStmtKind::Put, line);
            stmt->A = std::move(value);
            return stmt;
        }
        auto stmt = Make(TStmtKind::PutInto, line);
        stmt->Step = mode;
        stmt->A = std::move(value);
        if (AtLineEnd()) {
            Fail(ScriptMessages::Needs("put ... into", "a variable or a chunk"));
        }
        stmt->B = Unary();
        switch (stmt->B->Kind) {
        case TExprKind::FreeName:
            // The name remains in Reads as well, so Resolve fills in the statement's Target and
            // also binds the node in B.
            Current->Writes.emplace_back(&stmt->Target, stmt->B->Name);
            return stmt;
        case TExprKind::Chunk:
            ChunkTarget(*stmt, "put ... into");
            return stmt;
        case TExprKind::Property:
            return stmt;
        default:
            Fail(ScriptMessages::Needs("put ... into", "a variable or a chunk"));
        }
    }

    // The variable that holds the chunk B of the statement becomes its target.
    void ChunkTarget(TStmt& stmt, std::string_view statement) {
        const TExpr* base = stmt.B.get();
        while (base->Kind == TExprKind::Chunk) {
            base = base->Args[0].get();
        }
        if (base->Kind == TExprKind::Property) {
            // A chunk of field "m" or of member("m").text: the property is written back.
            return;
        }
        if (base->Kind != TExprKind::FreeName) {
            Fail(ScriptMessages::Needs(statement, "a chunk of a variable or a property"));
        }
        Current->Writes.emplace_back(&stmt.Target, base->Name);
    }

    // case A of, then lines of values and a colon, each followed by statements; otherwise.
    std::unique_ptr<TStmt> Case(int line) {
        auto stmt = Make(TStmtKind::Case, line);
        stmt->A = Expression();
        if (!TakeWord(K.Of)) {
            Fail(ScriptMessages::Needs("case", "`of`"));
        }
        ExpectLineEnd();
        Open.push_back({K.Case, "case", line});
        // The body that receives the next statement. It is null until the first branch, so a
        // statement before any value is an error.
        TBlock* body = nullptr;
        for (;;) {
            if (Take(TTokenKind::LineEnd)) {
                continue;
            }
            if (At(TTokenKind::End)) {
                FailOpen();
            }
            if (AtWord(K.End)) {
                break;
            }
            if (TakeWord(K.Otherwise)) {
                TakeOperator(":");
                body = &stmt->Body;
                if (!AtLineEnd()) {
                    body->push_back(Statement());
                }
                ExpectLineEnd();
                // Block reads all that is left up to the closing word, so lines after `otherwise`
                // are no longer tried as values.
                for (auto& inner : Block()) {
                    body->push_back(std::move(inner));
                }
                if (!AtWord(K.End)) {
                    Fail(ScriptMessages::Needs("otherwise", "to come last in its case"));
                }
                break;
            }
            const int branchLine = Peek().Line;
            // A line is first tried as values with a colon, and otherwise read as one more
            // statement of the current branch. `1, 2: beep` opens a branch with two values and one
            // statement; `beep` on the next line joins it.
            if (auto values = CaseValues()) {
                // A case branch has values and a null condition; the branches made in If have a
                // condition and no values.
                stmt->Branches.push_back({branchLine, nullptr, std::move(*values), {}});
                // push_back may move the branches in memory, so this pointer is set anew after
                // each one.
                body = &stmt->Branches.back().Body;
                // The values stand alone on their line, and the statements follow on the next
                // lines.
                if (AtLineEnd()) {
                    continue;
                }
            } else if (body == nullptr) {
                Fail(ScriptMessages::Needs("case", "a value and : before its statements"));
            }
            body->push_back(Statement());
            ExpectLineEnd();
        }
        Close();
        return stmt;
    }

    // The values and colon that start a branch of a case, or nothing (and nothing read).
    std::optional<std::vector<TExprPtr>> CaseValues() {
        const size_t start = Pos;
        const size_t reads = Current->Reads.size();
        // An error in this trial only shows that the line is no list of values. It is swallowed
        // here, and the line is read again as a statement, which raises an error of its own if it
        // is wrong too.
        try {
            std::vector<TExprPtr> values;
            do {
                values.push_back(Expression());
            } while (TakeOperator(","));
            if (TakeOperator(":")) {
                return values;
            }
        } catch (const EScriptSyntax&) {
        }
        Pos = start;
        // The nodes noted since the start were destroyed with `values`, so their entries must go.
        // Expressions add to Reads and not to Writes, so nothing else needs undoing there.
        Current->Reads.resize(reads);
        return std::nullopt;
    }

    void InLoop(std::string_view statement) const {
        if (Loops == 0) {
            Fail(ScriptMessages::OutsideRepeat(statement));
        }
    }

    std::unique_ptr<TStmt> CallOrAssignment(int line) {
        if (!At(TTokenKind::Word) || K.Reserved(Peek().Name)) {
            Fail(ScriptMessages::ExpectedStatement);
        }
        if (K.ChunkOf(Peek().Name) || Peek().Name == K.Sprite || Peek().Name == K.Member) {
            // A chunk or a classic reference begins an assignment: member "m".text = ...
            const size_t start = Pos;
            const size_t reads = Current->Reads.size();
            TExprPtr target = Postfix();
            // `char 1 of s = "x"` is taken here as an assignment to a chunk. For `line = 3` the
            // word proves to be a variable's name, so the position goes back and the general path
            // below reads it.
            if (target->Kind != TExprKind::FreeName && TakeOperator("=")) {
                return Assignment(std::move(target), line);
            }
            Pos = start;
            Current->Reads.resize(reads);
        }
        // True for `beep`, `alert "hi"` and `x = 1`, where the name stands by itself; false for
        // `f(1)`, `obj.go()` and `list[1] = 2`, where Postfix reads further.
        bool bareName = Peek(1).Kind != TTokenKind::Operator ||
                        (Peek(1).Text != "(" && Peek(1).Text != "." && Peek(1).Text != "[");
        const size_t start = Pos;
        const size_t reads = Current->Reads.size();
        TExprPtr target = Postfix();
        if (TakeOperator("=")) {
            return Assignment(std::move(target), line);
        }
        if (!bareName && !AtLineEnd() && !AtWord(K.Else) &&
            (target->Kind == TExprKind::Call || target->Kind == TExprKind::Builtin)) {
            // name (a + b) * 2, c: the brackets only began the first argument of a command.
            Current->Reads.resize(reads);
            Pos = start;
            // In `alert (a + b) * 2` Postfix stopped before the `*`, so only the name is kept and
            // the brackets are read again as part of an argument. The entries in Reads were cut
            // back first, since this assignment destroys their nodes. The new node is not noted
            // there.
            target = Node(TExprKind::FreeName);
            target->Name = Advance().Name;
            bareName = true;
        }
        auto stmt = Make(TStmtKind::Evaluate, line);
        if (bareName) {
            if (target->Kind != TExprKind::FreeName) {
                Fail(ScriptMessages::ExpectedStatement);
            }
            // The name is a command, not a variable, and must not be bound as one.
            Forget(target.get());
            // Command form: name arg1, arg2.
            const TSymbol name = target->Name;
            std::vector<TExprPtr> args;
            // No arguments are read at the end of the line or before the `else` of a one-line if.
            // Otherwise all that follows is arguments, so `f -1` calls f with -1.
            if (!AtLineEnd() && !AtWord(K.Else)) {
                do {
                    args.push_back(Expression());
                } while (TakeOperator(","));
            }
            stmt->A = CallOf(name, std::move(args));
            return stmt;
        }
        // Only something that calls may stand as a statement; `x.y` or `list[1]` alone is refused.
        if (target->Kind != TExprKind::Call && target->Kind != TExprKind::Builtin &&
            target->Kind != TExprKind::Method) {
            Fail(ScriptMessages::ExpectedStatement);
        }
        stmt->A = std::move(target);
        return stmt;
    }

    std::unique_ptr<TStmt> Assignment(TExprPtr target, int line) {
        if (target->Kind == TExprKind::FreeName) {
            // Has to happen before the value is read: Forget looks at the last read only, and the
            // names in the value would cover this one.
            Forget(target.get());
        }
        TExprPtr value = Expression();
        if (target->Kind == TExprKind::FreeName) {
            auto stmt = Make(TStmtKind::Assign, line);
            Current->Writes.emplace_back(&stmt->Target, target->Name);
            stmt->A = std::move(value);
            return stmt;
        }
        if (target->Kind == TExprKind::Property) {
            // The parts sit differently in each kind. SetProperty has the owner in A and the value
            // in B; SetIndex has the list in A, the index in B and the value in Args[0]; SetThe
            // has the value in A and the target in B.
            auto stmt = Make(TStmtKind::SetProperty, line);
            stmt->Name = target->Name;
            stmt->A = std::move(target->A);
            stmt->B = std::move(value);
            return stmt;
        }
        if (target->Kind == TExprKind::Index) {
            auto stmt = Make(TStmtKind::SetIndex, line);
            stmt->A = std::move(target->A);
            stmt->B = std::move(target->B);
            stmt->Args.push_back(std::move(value));
            return stmt;
        }
        // The item delimiter is the one `the` property that can be assigned here; the others end
        // in CannotAssign.
        if (target->Kind == TExprKind::The && target->The == TTheProperty::ItemDelimiter) {
            auto stmt = Make(TStmtKind::SetThe, line);
            stmt->B = std::move(target);
            stmt->A = std::move(value);
            return stmt;
        }
        // Becomes the same statement as `put ... into` with that chunk, hence Step 0.
        if (target->Kind == TExprKind::Chunk) {
            auto stmt = Make(TStmtKind::PutInto, line);
            stmt->Step = 0;
            stmt->B = std::move(target);
            stmt->A = std::move(value);
            ChunkTarget(*stmt, "=");
            return stmt;
        }
        Fail(ScriptMessages::CannotAssign, line);
    }

    std::unique_ptr<TStmt> If(int line) {
        auto stmt = Make(TStmtKind::If, line);
        TExprPtr condition = Expression();
        if (!TakeWord(K.Then)) {
            Fail(ScriptMessages::Needs("if", "`then`"));
        }
        if (!AtLineEnd()) {
            // One-line form: if c then statement [else statement]. An else that starts the
            // next line belongs to it too, as a one-line else or a block up to "end if",
            // unless the if stands in a branch of a block if: that else is the block's.
            TBlock body;
            // In `if a then if b then x = 1 else x = 2` the inner if is read whole here and takes
            // the `else`.
            body.push_back(Statement());
            stmt->Branches.push_back({line, std::move(condition), {}, std::move(body)});
            // Only the innermost construct counts: an if inside a `repeat` that itself stands in a
            // block if may still claim the `else` on the next line.
            const bool inBlockIf = !Open.empty() && Open.back().Word == K.If;
            if (At(TTokenKind::LineEnd) && Peek(1).Kind == TTokenKind::Word &&
                Peek(1).Name == K.Else && !inBlockIf) {
                Advance();
                // The line end has just been passed, so this is the line of the `else`. A missing
                // `end if` will be reported against it.
                const int elseLine = Peek().Line;
                Advance();
                if (AtLineEnd()) {
                    Open.push_back({K.If, "if", elseLine});
                    stmt->Body = BranchBody();
                    Close();
                } else {
                    stmt->Body.push_back(Statement());
                }
            } else if (TakeWord(K.Else)) {
                // A one-line `else if` needs no case of its own, as Statement reads the second if
                // as a nested statement.
                stmt->Body.push_back(Statement());
            }
            return stmt;
        }
        Open.push_back({K.If, "if", line});
        stmt->Branches.push_back({line, std::move(condition), {}, Block()});
        // Each `else if` adds a branch, tried in the order written. A plain `else` fills Body and
        // ends the loop, so one `end if` closes the whole chain.
        while (TakeWord(K.Else)) {
            const int branchLine = Peek().Line;
            if (TakeWord(K.If)) {
                TExprPtr next = Expression();
                if (!TakeWord(K.Then)) {
                    Fail(ScriptMessages::Needs("else if", "`then`"));
                }
                stmt->Branches.push_back({branchLine, std::move(next), {}, BranchBody()});
                continue;
            }
            stmt->Body = BranchBody();
            break;
        }
        Close();
        return stmt;
    }

    // A block that may start on the line of its "then" or "else".
    TBlock BranchBody() {
        TBlock body;
        if (!AtLineEnd()) {
            body.push_back(Statement());
        }
        ExpectLineEnd();
        // Lines below the first statement go into the same body, so `else x = 1` may be followed
        // by more statements up to the closing word.
        for (auto& stmt : Block()) {
            body.push_back(std::move(stmt));
        }
        return body;
    }

    std::unique_ptr<TStmt> Repeat(int line) {
        std::unique_ptr<TStmt> stmt;
        if (TakeWord(K.While)) {
            stmt = Make(TStmtKind::RepeatWhile, line);
            stmt->A = Expression();
        } else {
            if (!TakeWord(K.With)) {
                Fail(ScriptMessages::Needs("repeat", "`while` or `with`"));
            }
            const TSymbol variable = Name();
            if (TakeWord(K.In)) {
                stmt = Make(TStmtKind::RepeatIn, line);
                stmt->A = Expression();
            } else {
                if (!TakeOperator("=")) {
                    Fail(ScriptMessages::Needs("repeat with", "`=` or `in`"));
                }
                stmt = Make(TStmtKind::RepeatTo, line);
                stmt->A = Expression();
                if (TakeWord(K.Down)) {
                    // Set only for `down to`; counting upwards leaves Step as TStmt initialises
                    // it.
                    stmt->Step = -1;
                }
                if (!TakeWord(K.To)) {
                    Fail(ScriptMessages::Needs("repeat with ... =", "`to`"));
                }
                stmt->B = Expression();
            }
            // Both `with` forms write their variable, so it gets a target like any assigned name;
            // `repeat while` has none.
            Current->Writes.emplace_back(&stmt->Target, variable);
        }
        ExpectLineEnd();
        Open.push_back({K.Repeat, "repeat", line});
        // Needs no guard object: an error from a statement ends the compile, because the two
        // places that catch EScriptSyntax read only expressions.
        ++Loops;
        stmt->Body = Block();
        --Loops;
        Close();
        return stmt;
    }

    // Drops the read of a name that turned out to be a target or a command: the last read.
    void Forget(const TExpr* expr) {
        // Compares the node's address and not its name, so an earlier read of the same variable is
        // left alone.
        if (!Current->Reads.empty() && Current->Reads.back().first == expr) {
            Current->Reads.pop_back();
        }
    }

    TExprPtr Node(TExprKind kind) {
        auto expr = std::make_unique<TExpr>();
        expr->Kind = kind;
        return expr;
    }

    TExprPtr Binary(TBinaryOp op, TExprPtr a, TExprPtr b) {
        auto expr = Node(TExprKind::Binary);
        expr->Op = op;
        expr->A = std::move(a);
        expr->B = std::move(b);
        return expr;
    }

    // The entry to the precedence ladder, loosest first: or, and, not, comparison, & and &&, + and
    // -, then * / mod, then unary and postfix. Each level reads its operands from the next, so `a
    // & b + 1 = c` means `(a & (b + 1)) = c`.
    TExprPtr Expression() {
        TNest nest(*this);
        TExprPtr left = AndLevel();
        TChain chain(*this);
        while (TakeWord(K.Or)) {
            chain.Link();
            auto expr = Node(TExprKind::Or);
            expr->A = std::move(left);
            expr->B = AndLevel();
            // The result so far becomes the left operand, so chains group from the left: `a or b
            // or c` is `(a or b) or c`.
            left = std::move(expr);
        }
        return left;
    }

    TExprPtr AndLevel() {
        TExprPtr left = NotLevel();
        TChain chain(*this);
        while (TakeWord(K.And)) {
            chain.Link();
            auto expr = Node(TExprKind::And);
            expr->A = std::move(left);
            expr->B = NotLevel();
            left = std::move(expr);
        }
        return left;
    }

    TExprPtr NotLevel() {
        // At this level `not` covers a whole comparison: `not a = b` is `not (a = b)`.
        if (TakeWord(K.Not)) {
            TNest nest(*this);
            auto expr = Node(TExprKind::Not);
            expr->A = NotLevel();
            return expr;
        }
        return Comparison();
    }

    TExprPtr Comparison() {
        TExprPtr left = Concatenation();
        TChain chain(*this);
        for (;;) {
            std::optional<TBinaryOp> op;
            if (TakeOperator("=")) {
                op = TBinaryOp::Equal;
            } else if (TakeOperator("<>")) {
                op = TBinaryOp::NotEqual;
            } else if (TakeOperator("<")) {
                op = TBinaryOp::Less;
            } else if (TakeOperator(">")) {
                op = TBinaryOp::Greater;
            } else if (TakeOperator("<=")) {
                op = TBinaryOp::LessEqual;
            } else if (TakeOperator(">=")) {
                op = TBinaryOp::GreaterEqual;
            } else if (TakeWord(K.Contains)) {
                op = TBinaryOp::Contains;
            } else if (TakeWord(K.Starts)) {
                op = TBinaryOp::Starts;
            } else {
                // A token that is no comparison is left for the caller, which is how words such as
                // `then`, `to` or `of` end an expression.
                return left;
            }
            chain.Link();
            // `a < b < c` compares the result of `a < b` with c, as the chain groups from the
            // left.
            left = Binary(*op, std::move(left), Concatenation());
        }
    }

    // Binds looser than arithmetic, so `"n" & 1 + 2` joins "n" with 3.
    TExprPtr Concatenation() {
        TExprPtr left = Sum();
        TChain chain(*this);
        for (;;) {
            if (TakeOperator("&")) {
                chain.Link();
                left = Binary(TBinaryOp::Concat, std::move(left), Sum());
            } else if (TakeOperator("&&")) {
                chain.Link();
                left = Binary(TBinaryOp::ConcatSpace, std::move(left), Sum());
            } else {
                return left;
            }
        }
    }

    TExprPtr Sum() {
        // The loop keeps subtraction in reading order: `7 - 2 - 1` is `(7 - 2) - 1`, which is 4.
        TExprPtr left = Product();
        TChain chain(*this);
        for (;;) {
            if (TakeOperator("+")) {
                chain.Link();
                left = Binary(TBinaryOp::Add, std::move(left), Product());
            } else if (TakeOperator("-")) {
                chain.Link();
                left = Binary(TBinaryOp::Subtract, std::move(left), Product());
            } else {
                return left;
            }
        }
    }

    TExprPtr Product() {
        TExprPtr left = Unary();
        TChain chain(*this);
        for (;;) {
            if (TakeOperator("*")) {
                chain.Link();
                left = Binary(TBinaryOp::Multiply, std::move(left), Unary());
            } else if (TakeOperator("/")) {
                chain.Link();
                left = Binary(TBinaryOp::Divide, std::move(left), Unary());
            } else if (TakeWord(K.Mod)) {
                chain.Link();
                left = Binary(TBinaryOp::Mod, std::move(left), Unary());
            } else {
                return left;
            }
        }
    }

    TExprPtr Unary() {
        TNest nest(*this);
        if (TakeOperator("-")) {
            TExprPtr operand = Unary();
            // A minus before a number literal is folded into the constant, so `-5` needs no Negate
            // node. Other operands, string constants included, get one.
            if (operand->Kind == TExprKind::Constant) {
                if (const int32_t* integer = operand->Constant.AsInteger()) {
                    // Subtracting as unsigned wraps where negating the lowest int32_t would
                    // overflow, which is undefined. For 1 it gives 4294967295, which converts back
                    // to -1; the lowest value gives itself.
                    operand->Constant =
                        TValue::Integer(static_cast<int32_t>(0u - static_cast<uint32_t>(*integer)));
                    return operand;
                }
                if (const double* number = operand->Constant.AsFloat()) {
                    operand->Constant = TValue::Float(-*number);
                    return operand;
                }
            }
            auto expr = Node(TExprKind::Negate);
            expr->A = std::move(operand);
            return expr;
        }
        // Reached when `not` follows a tighter operator or when Unary is called directly. It
        // covers only the next operand here, so `1 + not a = b` is `(1 + (not a)) = b`.
        if (TakeWord(K.Not)) {
            auto expr = Node(TExprKind::Not);
            expr->A = Unary();
            return expr;
        }
        return Postfix();
    }

    std::vector<TExprPtr> Arguments() {
        std::vector<TExprPtr> args;
        // The opening bracket is already taken; a ")" straight away means no arguments.
        if (!TakeOperator(")")) {
            do {
                args.push_back(Expression());
            } while (TakeOperator(","));
            ExpectOperator(")");
        }
        return args;
    }

    TExprPtr Postfix() {
        TExprPtr expr = Primary();
        TChain chain(*this);
        for (;;) {
            if (TakeOperator(".")) {
                if (!At(TTokenKind::Word)) {
                    Fail(ScriptMessages::ExpectedName);
                }
                // Words after a dot are not checked against Reserved, so `obj.delete()` and
                // `x.end` are allowed.
                const TSymbol name = Advance().Name;
                TExprPtr next = Node(TakeOperator("(") ? TExprKind::Method : TExprKind::Property);
                next->Name = name;
                // What has been read so far becomes the inner node: `a.b[1]` is an Index whose A
                // is the Property b of a.
                next->A = std::move(expr);
                if (next->Kind == TExprKind::Method) {
                    next->Args = Arguments();
                }
                chain.Link();
                expr = std::move(next);
            } else if (TakeOperator("[")) {
                TExprPtr next = Node(TExprKind::Index);
                next->A = std::move(expr);
                next->B = Expression();
                ExpectOperator("]");
                chain.Link();
                expr = std::move(next);
            } else {
                return expr;
            }
        }
    }

    TExprPtr Constant(TValue value) {
        auto expr = Node(TExprKind::Constant);
        expr->Constant = std::move(value);
        return expr;
    }

    TExprPtr CallOf(TSymbol name, std::vector<TExprPtr> args) {
        TExprPtr expr;
        // A name that is no built-in stays a Call by name, without a check that such a handler
        // exists; it may stand further down in the text.
        if (const auto builtin = FindBuiltin(name)) {
            expr = Node(TExprKind::Builtin);
            expr->Builtin = *builtin;
        } else {
            expr = Node(TExprKind::Call);
        }
        expr->Name = name;
        expr->Args = std::move(args);
        return expr;
    }

    TExprPtr Primary() {
        TNest nest(*this);
        const TToken& token = Peek();
        switch (token.Kind) {
        case TTokenKind::Integer:
            Advance();
            return Constant(TValue::Integer(token.Integer));
        case TTokenKind::Float:
            Advance();
            return Constant(TValue::Float(token.Float));
        case TTokenKind::String:
            Advance();
            return Constant(TValue::String(token.Text));
        case TTokenKind::Symbol:
            Advance();
            return Constant(TValue::Symbol(token.Name));
        case TTokenKind::Operator:
            if (TakeOperator("(")) {
                // Brackets leave no node behind: `(a)` gives the very node that `a` would.
                TExprPtr inner = Expression();
                ExpectOperator(")");
                return inner;
            }
            if (TakeOperator("[")) {
                return ListLiteral();
            }
            break;
        case TTokenKind::Word:
            return Word();
        default:
            break;
        }
        Fail(ScriptMessages::ExpectedExpression);
    }

    TExprPtr ListLiteral() {
        if (TakeOperator("]")) {
            return Node(TExprKind::List);
        }
        if (TakeOperator(":")) {
            ExpectOperator("]");
            return Node(TExprKind::PropertyList);
        }
        std::vector<TExprPtr> items;
        items.push_back(Expression());
        // The first item decides for the whole list. After it, `[#a: 1, 2]` fails for want of a
        // colon and `[1, #a: 2]` fails at its colon.
        const bool properties = TakeOperator(":");
        if (properties) {
            items.push_back(Expression());
        }
        while (TakeOperator(",")) {
            items.push_back(Expression());
            if (properties) {
                ExpectOperator(":");
                items.push_back(Expression());
            }
        }
        ExpectOperator("]");
        TExprPtr list = Node(properties ? TExprKind::PropertyList : TExprKind::List);
        // A property list keeps keys and values in turn, so `[#a: 1, #b: 2]` has four entries in
        // Args.
        list->Args = std::move(items);
        return list;
    }

    // The order of the tests matters: constants, `the` and chunks come first, and what remains is
    // taken as a call, a classic form or a variable.
    TExprPtr Word() {
        const TSymbol word = Peek().Name;
        if (word == K.True || word == K.False) {
            Advance();
            return Constant(TValue::Integer(word == K.True ? 1 : 0));
        }
        if (word == K.Void) {
            Advance();
            return Constant({});
        }
        if (word == K.Empty || word == K.Quote || word == K.Tab || word == K.Space ||
            word == K.Return) {
            Advance();
            // `return` within an expression is a carriage return, not a line feed.
            const char* text = word == K.Empty   ? ""
                               : word == K.Quote ? "\""
                               : word == K.Tab   ? "\t"
                               : word == K.Space ? " "
                                                 : "\r";
            return Constant(TValue::String(text));
        }
        if (TakeWord(K.The)) {
            return The();
        }
        // A null result means the word is a name after all and the position is back on it, so
        // reading goes on below.
        if (const auto chunk = K.ChunkOf(word)) {
            if (TExprPtr expr = Chunk(*chunk)) {
                return expr;
            }
        }
        const TSymbol name = Name();
        if (TakeOperator("(")) {
            return CallOf(name, Arguments());
        }
        // Without an operand, as in `sprite = 3`, the word falls through and is a variable.
        if ((name == K.Sprite || name == K.Member || name == K.Script || name == K.Field) &&
            StartsOperand()) {
            // The classic forms: sprite 1, member "rec" [of castLib 1], script "name".
            std::vector<TExprPtr> args;
            args.push_back(Unary());
            // Both words are checked before either is taken. An `of` that does not lead to castLib
            // is left alone, as it may belong to a construct further out.
            if (name == K.Member && AtWord(K.Of) && Peek(1).Kind == TTokenKind::Word &&
                Peek(1).Name == K.CastLib) {
                Advance();
                Advance();
                args.push_back(Unary());
            }
            if (name == K.Field) {
                // `field "notes"` becomes the text property of member("notes"), so put, delete and
                // assignment treat it like any other property.
                auto text = Node(TExprKind::Property);
                text->Name = K.Text;
                text->A = CallOf(K.Member, std::move(args));
                return text;
            }
            return CallOf(name, std::move(args));
        }
        auto expr = Node(TExprKind::FreeName);
        expr->Name = name;
        // The kind of variable is not known yet, as a later line may declare or assign the name.
        Current->Reads.emplace_back(expr.get(), name);
        return expr;
    }

    // Whether the next token can begin the operand of a classic form (sprite 1).
    bool StartsOperand() const {
        const TToken& next = Peek();
        // `to`, `into`, `after`, `before` and `in` are not reserved, so they are excluded by hand.
        // Without that, `put sprite into x` would take `into` as the operand of sprite.
        return next.Kind == TTokenKind::Integer || next.Kind == TTokenKind::String ||
               (next.Kind == TTokenKind::Word && !K.Reserved(next.Name) && next.Name != K.To &&
                next.Name != K.Into && next.Name != K.After && next.Name != K.Before &&
                next.Name != K.In);
    }

    // After "the": a property of the movie, of an object (the X of Y), or of a text's chunks.
    TExprPtr The() {
        if (!At(TTokenKind::Word)) {
            Fail(ScriptMessages::ExpectedName);
        }
        const TToken& property = Advance();
        // Only a plural chunk word after `of` makes this a count, as in `the number of words in
        // s`. Anything else, such as `the number of x`, goes on as an ordinary property.
        if (property.Name == K.Number && AtWord(K.Of) && Peek(1).Kind == TTokenKind::Word &&
            K.ChunkOf(Peek(1).Name, true)) {
            Advance();
            auto expr = Node(TExprKind::ChunkCount);
            const TToken& plural = Advance();
            expr->Chunk = *K.ChunkOf(plural.Name, true);
            if (!TakeWord(K.In) && !TakeWord(K.Of)) {
                Fail(ScriptMessages::Needs("the number of " + std::string(plural.Text), "`in`"));
            }
            expr->A = Unary();
            return expr;
        }
        if (property.Name == K.Last && At(TTokenKind::Word) && K.ChunkOf(Peek().Name)) {
            // A is left null, which sets `the last word of s` apart from a chunk with an index;
            // the text is in Args[0] in both.
            auto expr = Node(TExprKind::Chunk);
            expr->Chunk = *K.ChunkOf(Advance().Name);
            if (!TakeWord(K.Of)) {
                Fail(ScriptMessages::Needs("the last " + SymbolName(K.Chunks[size_t(expr->Chunk)]),
                                           "`of`"));
            }
            expr->Args.push_back(Unary());
            return expr;
        }
        if (TakeWord(K.Of)) {
            // The same node as dot syntax: `the text of m` equals `m.text`.
            auto expr = Node(TExprKind::Property);
            expr->Name = property.Name;
            expr->A = Unary();
            return expr;
        }
        auto expr = Node(TExprKind::The);
        expr->Name = property.Name;
        const std::pair<TSymbol, TTheProperty> known[] = {
            {K.Milliseconds, TTheProperty::Milliseconds},
            {K.Ticks, TTheProperty::Ticks},
            {K.Frame, TTheProperty::Frame},
            {K.ParamCount, TTheProperty::ParamCount},
            {K.Result, TTheProperty::Result},
            {K.ItemDelimiter, TTheProperty::ItemDelimiter},
            {K.MaxInteger, TTheProperty::MaxInteger},
            {K.Platform, TTheProperty::Platform}};
        // A name missing from the table is not refused here; it stays Host and keeps its name in
        // the node.
        expr->The = TTheProperty::Host;
        for (const auto& [name, the] : known) {
            if (property.Name == name) {
                expr->The = the;
            }
        }
        return expr;
    }

    // char/word/item/line A [to B] of C, or nothing (and nothing read) when the word is a
    // variable's name after all.
    TExprPtr Chunk(TChunkKind kind) {
        const size_t start = Pos;
        // A chunk that did not parse here once does not again: trying it anew at each retry
        // would take time exponential in the nesting.
        if (NotChunks.contains(start)) {
            return nullptr;
        }
        const size_t reads = Current->Reads.size();
        auto expr = Node(TExprKind::Chunk);
        expr->Chunk = kind;
        try {
            Advance();
            // Expression stops at `to` and `of`, as neither is an operator. For `char 2 to 4 of s`
            // A is 2, B is 4 and Args[0] is s.
            expr->A = Expression();
            if (TakeWord(K.To)) {
                expr->B = Expression();
            }
        } catch (const EScriptSyntax&) {
            expr = nullptr;
        }
        // An error and a missing `of` mean the same: the word is a name, as in `line + 1`.
        if (expr == nullptr || !TakeWord(K.Of)) {
            Pos = start;
            Current->Reads.resize(reads);
            NotChunks.insert(start);
            return nullptr;
        }
        // Once `of` is found the reading is final, and an error in the text after it is not caught
        // here. Unary keeps the source short: `char 1 of s & "x"` joins "x" to the character.
        expr->Args.push_back(Unary());
        return expr;
    }

    // Binds names in this order: parameter, global, property, local. For `on f a` with `b = a` in
    // it, a gets slot 0, b gets slot 1 and Slots ends as 2.
    void Resolve(THandler& handler, THandlerNames& names) {
        std::unordered_map<TSymbol, uint32_t> slots;
        for (const TSymbol parameter : names.Parameters) {
            slots.emplace(parameter, static_cast<uint32_t>(handler.SlotNames.size()));
            handler.SlotNames.push_back(SymbolName(parameter));
        }
        handler.Parameters = static_cast<uint32_t>(names.Parameters.size());
        const auto isGlobal = [&](TSymbol name) {
            return !slots.contains(name) &&
                   (names.Globals.contains(name) || ScriptGlobals.contains(name));
        };
        const auto isProperty = [&](TSymbol name) {
            return !slots.contains(name) && !isGlobal(name) &&
                   std::ranges::find(Script.Properties, name) != Script.Properties.end();
        };
        // Writes come before reads because an assignment is what creates a local. So a name is
        // Local even on lines above its first assignment.
        for (auto& [target, name] : names.Writes) {
            if (isGlobal(name)) {
                *target = {.Global = true, .Slot = Globals(name)};
                continue;
            }
            if (isProperty(name)) {
                *target = {.Property = true, .Name = name};
                continue;
            }
            // The size before the push is the index the new name will have. A name already in the
            // map keeps its slot, and no second entry is added.
            auto [found, added] =
                slots.try_emplace(name, static_cast<uint32_t>(handler.SlotNames.size()));
            if (added) {
                handler.SlotNames.push_back(SymbolName(name));
            }
            *target = {.Global = false, .Slot = found->second};
        }
        for (auto& [expr, name] : names.Reads) {
            // A read creates no slot: a name that is neither assigned nor declared stays a
            // FreeName.
            if (const auto found = slots.find(name); found != slots.end()) {
                expr->Kind = TExprKind::Local;
                expr->Slot = found->second;
            } else if (isGlobal(name)) {
                expr->Kind = TExprKind::Global;
                // The caller's function is asked at each use, so it has to give the same slot for
                // the same name each time.
                expr->Slot = Globals(name);
            } else if (isProperty(name)) {
                expr->Kind = TExprKind::MeProperty;
            }
        }
        handler.Slots = static_cast<uint32_t>(handler.SlotNames.size());
    }

    // The keywords' symbols are made before the script's words, so they keep their spelling.
    const TKeywords& K;
    // Not changed after the constructor, so references to its tokens and saved positions stay good
    // during trial readings.
    std::vector<TToken> Tokens;
    size_t Pos = 0;
    // Shared by TNest and TChain, so blocks, brackets and operator chains count against one limit.
    int Depth = 0;
    // Where a chunk word turned out to be a name (see Chunk).
    std::unordered_set<size_t> NotChunks;
    // Repeat loops around the statement being read.
    int Loops = 0;
    // The constructs open around the statement being read: the word that ends each ("end
    // if"; 0 for a handler), how it began, and its line.
    struct TOpen {
        TSymbol Word;
        std::string Opener;
        int Line;
    };
    // Innermost last. An entry is pushed before its block is read and popped when its closing
    // words match.
    std::vector<TOpen> Open;
    const TGlobalSlots& Globals;
    TCompiledScript Script;
    // Globals declared outside handlers; it is complete only when All has read the last line.
    std::unordered_set<TSymbol> ScriptGlobals;
    // One per handler, in the order of Script.Handlers; a deque keeps Current valid.
    std::deque<THandlerNames> Names;
    // The entry of the handler being read. It must be set before an expression or a statement is
    // parsed.
    THandlerNames* Current = nullptr;
};

} // namespace

// The parser and its tokens last only for this call; the tree is moved out of it.
TCompiledScript CompileScript(std::string_view name, std::string_view text,
                              const TGlobalSlots& globals) {
    return TParser(name, text, globals).All();
}

// Accepts one expression only, with no statements or handlers around it.
TCompiledScript CompileExpression(std::string_view name, std::string_view text, int line,
                                  const TGlobalSlots& globals) {
    return TParser(name, text, globals).WholeExpression(line);
}

} // namespace host
