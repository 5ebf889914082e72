#include "host/script/ScriptParser.h"

#include "host/script/ScriptMessages.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace host {

namespace {

// Deeper nesting than any script needs; keeps hostile texts from exhausting the stack while
// they are compiled, run and freed.
constexpr int MaxNesting = 100;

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
            Milliseconds = SymbolOf("milliseconds"), Ticks = SymbolOf("ticks");

    // Words that cannot name a variable or handler.
    bool Reserved(TSymbol word) const {
        const TSymbol reserved[] = {On,   End,    Global, Put,  Set,    If,       Then,
                                    Else, Repeat, Exit,   Next, Return, Halt,     Go,
                                    The,  And,    Or,     Not,  Mod,    Contains, Starts};
        return std::ranges::find(reserved, word) != std::end(reserved);
    }
};

const TKeywords& Keywords() {
    static const TKeywords keywords;
    return keywords;
}

// What a handler's body names, resolved once the whole script is read.
struct THandlerNames {
    std::vector<TSymbol> Parameters;
    std::unordered_set<TSymbol> Globals;
    std::vector<std::pair<TExpr*, TSymbol>> Reads;
    std::vector<std::pair<TTarget*, TSymbol>> Writes;
};

class TParser {
public:
    TParser(std::string_view name, std::string_view text, const TGlobalSlots& globals)
        : K(Keywords()), Tokens(ScanScript(text)), Globals(globals) {
        Script.Name = name;
    }

    TCompiledScript All() {
        std::unordered_set<TSymbol> defined;
        while (!At(ETokenKind::End)) {
            if (Take(ETokenKind::LineEnd)) {
                continue;
            }
            if (TakeWord(K.Global)) {
                GlobalNames(ScriptGlobals);
                ExpectLineEnd();
                continue;
            }
            if (!TakeWord(K.On)) {
                Fail(ScriptMessages::ExpectedHandler);
            }
            auto handler = Handler();
            if (!defined.insert(handler->Name).second) {
                Fail(ScriptMessages::HandlerTwice(SymbolName(handler->Name)), handler->Line);
            }
            Script.Handlers.push_back(std::move(handler));
        }
        for (size_t i = 0; i < Script.Handlers.size(); ++i) {
            Resolve(*Script.Handlers[i], Names[i]);
        }
        return std::move(Script);
    }

private:
    // Nesting of expressions and blocks, checked against MaxNesting.
    class TNest {
    public:
        explicit TNest(TParser& parser) : Parser(parser) {
            if (++Parser.Depth > MaxNesting) {
                Parser.Fail(ScriptMessages::TooDeep);
            }
        }
        ~TNest() { --Parser.Depth; }
        TNest(const TNest&) = delete;
        TNest& operator=(const TNest&) = delete;

    private:
        TParser& Parser;
    };

    [[noreturn]] void Fail(std::string_view what, int line = 0) const {
        throw EScriptSyntax(line ? line : Peek().Line, std::string(what));
    }

    const TToken& Peek(size_t ahead = 0) const {
        return Tokens[std::min(Pos + ahead, Tokens.size() - 1)];
    }
    bool At(ETokenKind kind) const { return Peek().Kind == kind; }
    bool AtWord(TSymbol word, size_t ahead = 0) const {
        return Peek(ahead).Kind == ETokenKind::Word && Peek(ahead).Name == word;
    }
    bool AtOperator(std::string_view op) const {
        return Peek().Kind == ETokenKind::Operator && Peek().Text == op;
    }
    bool AtLineEnd() const { return At(ETokenKind::LineEnd) || At(ETokenKind::End); }

    const TToken& Advance() {
        const TToken& token = Tokens[Pos];
        if (Pos + 1 < Tokens.size()) {
            ++Pos;
        }
        return token;
    }
    bool Take(ETokenKind kind) {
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
        if (!AtLineEnd()) {
            Fail(ScriptMessages::ExpectedLineEnd);
        }
        Take(ETokenKind::LineEnd);
    }
    // A name that may be a variable or handler.
    TSymbol Name() {
        if (!At(ETokenKind::Word) || K.Reserved(Peek().Name)) {
            Fail(ScriptMessages::ExpectedName);
        }
        return Advance().Name;
    }

    void GlobalNames(std::unordered_set<TSymbol>& into) {
        do {
            into.insert(Name());
        } while (TakeOperator(","));
    }

    std::unique_ptr<THandler> Handler() {
        auto handler = std::make_unique<THandler>();
        handler->Line = Peek().Line;
        handler->Script = Script.Name;
        handler->Name = Name();
        if (FindBuiltin(handler->Name)) {
            Fail(ScriptMessages::HandlerIsBuiltin(SymbolName(handler->Name)), handler->Line);
        }
        Current = &Names.emplace_back();
        const bool parenthesised = TakeOperator("(");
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
        handler->Body = Block();
        ExpectWord(K.End);
        if (At(ETokenKind::Word) && Peek().Name == handler->Name) {
            Advance();
        } else if (!AtLineEnd()) {
            Fail(ScriptMessages::ExpectedWord("end " + SymbolName(handler->Name)));
        }
        ExpectLineEnd();
        return handler;
    }

    // Statements up to a line that starts with "end" or "else".
    TBlock Block() {
        TNest nest(*this);
        TBlock block;
        for (;;) {
            if (Take(ETokenKind::LineEnd)) {
                continue;
            }
            if (At(ETokenKind::End)) {
                Fail(ScriptMessages::ExpectedEnd);
            }
            if (AtWord(K.End) || AtWord(K.Else)) {
                return block;
            }
            block.push_back(Statement());
            ExpectLineEnd();
        }
    }

    std::unique_ptr<TStmt> Make(EStmt kind, int line) {
        auto stmt = std::make_unique<TStmt>();
        stmt->Kind = kind;
        stmt->Line = line;
        return stmt;
    }

    // One statement, without the end of its line.
    std::unique_ptr<TStmt> Statement() {
        TNest nest(*this);
        const int line = Peek().Line;
        if (TakeWord(K.Put)) {
            auto stmt = Make(EStmt::Put, line);
            stmt->A = Expression();
            return stmt;
        }
        if (TakeWord(K.Set)) {
            TExprPtr target = Postfix();
            if (!TakeWord(K.To)) {
                ExpectOperator("=");
            }
            return Assignment(std::move(target), line);
        }
        if (TakeWord(K.Global)) {
            GlobalNames(Current->Globals);
            return Make(EStmt::Evaluate, line);
        }
        if (TakeWord(K.If)) {
            return If(line);
        }
        if (TakeWord(K.Repeat)) {
            return Repeat(line);
        }
        if (TakeWord(K.Exit)) {
            if (TakeWord(K.Repeat)) {
                return Make(EStmt::ExitRepeat, line);
            }
            return Make(EStmt::Exit, line);
        }
        if (TakeWord(K.Next)) {
            ExpectWord(K.Repeat);
            return Make(EStmt::NextRepeat, line);
        }
        if (TakeWord(K.Return)) {
            auto stmt = Make(EStmt::Return, line);
            if (!AtLineEnd() && !AtWord(K.Else)) {
                stmt->A = Expression();
            }
            return stmt;
        }
        if (TakeWord(K.Halt)) {
            return Make(EStmt::Halt, line);
        }
        if (TakeWord(K.Go)) {
            TakeWord(K.To);
            TakeWord(K.Frame);
            auto stmt = Make(EStmt::Go, line);
            stmt->A = Expression();
            return stmt;
        }
        return CallOrAssignment(line);
    }

    std::unique_ptr<TStmt> CallOrAssignment(int line) {
        if (!At(ETokenKind::Word) || K.Reserved(Peek().Name)) {
            Fail(ScriptMessages::ExpectedStatement);
        }
        const bool bareName = Peek(1).Kind != ETokenKind::Operator ||
                              (Peek(1).Text != "(" && Peek(1).Text != "." && Peek(1).Text != "[");
        TExprPtr target = Postfix();
        if (TakeOperator("=")) {
            return Assignment(std::move(target), line);
        }
        auto stmt = Make(EStmt::Evaluate, line);
        if (bareName) {
            if (target->Kind != EExpr::FreeName) {
                Fail(ScriptMessages::ExpectedStatement);
            }
            Forget(target.get());
            // Command form: name arg1, arg2.
            const TSymbol name = target->Name;
            std::vector<TExprPtr> args;
            if (!AtLineEnd() && !AtWord(K.Else)) {
                do {
                    args.push_back(Expression());
                } while (TakeOperator(","));
            }
            stmt->A = CallOf(name, std::move(args));
            return stmt;
        }
        if (target->Kind != EExpr::Call && target->Kind != EExpr::Builtin &&
            target->Kind != EExpr::Method) {
            Fail(ScriptMessages::ExpectedStatement);
        }
        stmt->A = std::move(target);
        return stmt;
    }

    std::unique_ptr<TStmt> Assignment(TExprPtr target, int line) {
        if (target->Kind == EExpr::FreeName) {
            Forget(target.get());
        }
        TExprPtr value = Expression();
        if (target->Kind == EExpr::FreeName) {
            auto stmt = Make(EStmt::Assign, line);
            Current->Writes.emplace_back(&stmt->Target, target->Name);
            stmt->A = std::move(value);
            return stmt;
        }
        if (target->Kind == EExpr::Property) {
            auto stmt = Make(EStmt::SetProperty, line);
            stmt->Name = target->Name;
            stmt->A = std::move(target->A);
            stmt->B = std::move(value);
            return stmt;
        }
        if (target->Kind == EExpr::Index) {
            auto stmt = Make(EStmt::SetIndex, line);
            stmt->A = std::move(target->A);
            stmt->B = std::move(target->B);
            stmt->Args.push_back(std::move(value));
            return stmt;
        }
        Fail(ScriptMessages::CannotAssign, line);
    }

    std::unique_ptr<TStmt> If(int line) {
        auto stmt = Make(EStmt::If, line);
        TExprPtr condition = Expression();
        ExpectWord(K.Then);
        if (!AtLineEnd()) {
            // One-line form: if c then statement [else statement].
            TBlock body;
            body.push_back(Statement());
            stmt->Branches.push_back({line, std::move(condition), std::move(body)});
            if (TakeWord(K.Else)) {
                stmt->Body.push_back(Statement());
            }
            return stmt;
        }
        stmt->Branches.push_back({line, std::move(condition), Block()});
        while (TakeWord(K.Else)) {
            const int branchLine = Peek().Line;
            if (TakeWord(K.If)) {
                TExprPtr next = Expression();
                ExpectWord(K.Then);
                stmt->Branches.push_back({branchLine, std::move(next), BranchBody()});
                continue;
            }
            stmt->Body = BranchBody();
            break;
        }
        ExpectWord(K.End);
        ExpectWord(K.If);
        return stmt;
    }

    // A block that may start on the line of its "then" or "else".
    TBlock BranchBody() {
        TBlock body;
        if (!AtLineEnd()) {
            body.push_back(Statement());
        }
        ExpectLineEnd();
        for (auto& stmt : Block()) {
            body.push_back(std::move(stmt));
        }
        return body;
    }

    std::unique_ptr<TStmt> Repeat(int line) {
        std::unique_ptr<TStmt> stmt;
        if (TakeWord(K.While)) {
            stmt = Make(EStmt::RepeatWhile, line);
            stmt->A = Expression();
        } else {
            ExpectWord(K.With);
            const TSymbol variable = Name();
            if (TakeWord(K.In)) {
                stmt = Make(EStmt::RepeatIn, line);
                stmt->A = Expression();
            } else {
                ExpectOperator("=");
                stmt = Make(EStmt::RepeatTo, line);
                stmt->A = Expression();
                if (TakeWord(K.Down)) {
                    stmt->Step = -1;
                }
                ExpectWord(K.To);
                stmt->B = Expression();
            }
            Current->Writes.emplace_back(&stmt->Target, variable);
        }
        ExpectLineEnd();
        stmt->Body = Block();
        ExpectWord(K.End);
        ExpectWord(K.Repeat);
        return stmt;
    }

    // Drops the read of a name that turned out to be a target or a command: the last read.
    void Forget(const TExpr* expr) {
        if (!Current->Reads.empty() && Current->Reads.back().first == expr) {
            Current->Reads.pop_back();
        }
    }

    TExprPtr Node(EExpr kind) {
        auto expr = std::make_unique<TExpr>();
        expr->Kind = kind;
        return expr;
    }

    TExprPtr Binary(EBinary op, TExprPtr a, TExprPtr b) {
        auto expr = Node(EExpr::Binary);
        expr->Op = op;
        expr->A = std::move(a);
        expr->B = std::move(b);
        return expr;
    }

    TExprPtr Expression() {
        TNest nest(*this);
        TExprPtr left = AndLevel();
        while (TakeWord(K.Or)) {
            auto expr = Node(EExpr::Or);
            expr->A = std::move(left);
            expr->B = AndLevel();
            left = std::move(expr);
        }
        return left;
    }

    TExprPtr AndLevel() {
        TExprPtr left = NotLevel();
        while (TakeWord(K.And)) {
            auto expr = Node(EExpr::And);
            expr->A = std::move(left);
            expr->B = NotLevel();
            left = std::move(expr);
        }
        return left;
    }

    TExprPtr NotLevel() {
        if (TakeWord(K.Not)) {
            TNest nest(*this);
            auto expr = Node(EExpr::Not);
            expr->A = NotLevel();
            return expr;
        }
        return Comparison();
    }

    TExprPtr Comparison() {
        TExprPtr left = Concatenation();
        for (;;) {
            std::optional<EBinary> op;
            if (TakeOperator("=")) {
                op = EBinary::Equal;
            } else if (TakeOperator("<>")) {
                op = EBinary::NotEqual;
            } else if (TakeOperator("<")) {
                op = EBinary::Less;
            } else if (TakeOperator(">")) {
                op = EBinary::Greater;
            } else if (TakeOperator("<=")) {
                op = EBinary::LessEqual;
            } else if (TakeOperator(">=")) {
                op = EBinary::GreaterEqual;
            } else if (TakeWord(K.Contains)) {
                op = EBinary::Contains;
            } else if (TakeWord(K.Starts)) {
                op = EBinary::Starts;
            } else {
                return left;
            }
            left = Binary(*op, std::move(left), Concatenation());
        }
    }

    TExprPtr Concatenation() {
        TExprPtr left = Sum();
        for (;;) {
            if (TakeOperator("&")) {
                left = Binary(EBinary::Concat, std::move(left), Sum());
            } else if (TakeOperator("&&")) {
                left = Binary(EBinary::ConcatSpace, std::move(left), Sum());
            } else {
                return left;
            }
        }
    }

    TExprPtr Sum() {
        TExprPtr left = Product();
        for (;;) {
            if (TakeOperator("+")) {
                left = Binary(EBinary::Add, std::move(left), Product());
            } else if (TakeOperator("-")) {
                left = Binary(EBinary::Subtract, std::move(left), Product());
            } else {
                return left;
            }
        }
    }

    TExprPtr Product() {
        TExprPtr left = Unary();
        for (;;) {
            if (TakeOperator("*")) {
                left = Binary(EBinary::Multiply, std::move(left), Unary());
            } else if (TakeOperator("/")) {
                left = Binary(EBinary::Divide, std::move(left), Unary());
            } else if (TakeWord(K.Mod)) {
                left = Binary(EBinary::Mod, std::move(left), Unary());
            } else {
                return left;
            }
        }
    }

    TExprPtr Unary() {
        TNest nest(*this);
        if (TakeOperator("-")) {
            TExprPtr operand = Unary();
            if (operand->Kind == EExpr::Constant) {
                if (const int32_t* integer = operand->Constant.AsInteger()) {
                    operand->Constant =
                        TValue::Integer(static_cast<int32_t>(0u - static_cast<uint32_t>(*integer)));
                    return operand;
                }
                if (const double* number = operand->Constant.AsFloat()) {
                    operand->Constant = TValue::Float(-*number);
                    return operand;
                }
            }
            auto expr = Node(EExpr::Negate);
            expr->A = std::move(operand);
            return expr;
        }
        if (TakeWord(K.Not)) {
            auto expr = Node(EExpr::Not);
            expr->A = Unary();
            return expr;
        }
        return Postfix();
    }

    std::vector<TExprPtr> Arguments() {
        std::vector<TExprPtr> args;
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
        for (;;) {
            if (TakeOperator(".")) {
                if (!At(ETokenKind::Word)) {
                    Fail(ScriptMessages::ExpectedName);
                }
                const TSymbol name = Advance().Name;
                TExprPtr next = Node(TakeOperator("(") ? EExpr::Method : EExpr::Property);
                next->Name = name;
                next->A = std::move(expr);
                if (next->Kind == EExpr::Method) {
                    next->Args = Arguments();
                }
                expr = std::move(next);
            } else if (TakeOperator("[")) {
                TExprPtr next = Node(EExpr::Index);
                next->A = std::move(expr);
                next->B = Expression();
                ExpectOperator("]");
                expr = std::move(next);
            } else {
                return expr;
            }
        }
    }

    TExprPtr Constant(TValue value) {
        auto expr = Node(EExpr::Constant);
        expr->Constant = std::move(value);
        return expr;
    }

    TExprPtr CallOf(TSymbol name, std::vector<TExprPtr> args) {
        TExprPtr expr;
        if (const auto builtin = FindBuiltin(name)) {
            expr = Node(EExpr::Builtin);
            expr->Builtin = *builtin;
        } else {
            expr = Node(EExpr::Call);
        }
        expr->Name = name;
        expr->Args = std::move(args);
        return expr;
    }

    TExprPtr Primary() {
        TNest nest(*this);
        const TToken& token = Peek();
        switch (token.Kind) {
        case ETokenKind::Integer:
            Advance();
            return Constant(TValue::Integer(token.Integer));
        case ETokenKind::Float:
            Advance();
            return Constant(TValue::Float(token.Float));
        case ETokenKind::String:
            Advance();
            return Constant(TValue::String(token.Text));
        case ETokenKind::Symbol:
            Advance();
            return Constant(TValue::Symbol(token.Name));
        case ETokenKind::Operator:
            if (TakeOperator("(")) {
                TExprPtr inner = Expression();
                ExpectOperator(")");
                return inner;
            }
            if (TakeOperator("[")) {
                return ListLiteral();
            }
            break;
        case ETokenKind::Word:
            return Word();
        default:
            break;
        }
        Fail(ScriptMessages::ExpectedExpression);
    }

    TExprPtr ListLiteral() {
        if (TakeOperator("]")) {
            return Node(EExpr::List);
        }
        if (TakeOperator(":")) {
            ExpectOperator("]");
            return Node(EExpr::PropertyList);
        }
        std::vector<TExprPtr> items;
        items.push_back(Expression());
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
        TExprPtr list = Node(properties ? EExpr::PropertyList : EExpr::List);
        list->Args = std::move(items);
        return list;
    }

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
            const char* text = word == K.Empty   ? ""
                               : word == K.Quote ? "\""
                               : word == K.Tab   ? "\t"
                               : word == K.Space ? " "
                                                 : "\r";
            return Constant(TValue::String(text));
        }
        if (TakeWord(K.The)) {
            if (!At(ETokenKind::Word)) {
                Fail(ScriptMessages::ExpectedName);
            }
            const TToken& property = Advance();
            auto expr = Node(EExpr::The);
            if (property.Name == K.Milliseconds) {
                expr->The = EThe::Milliseconds;
            } else if (property.Name == K.Ticks) {
                expr->The = EThe::Ticks;
            } else if (property.Name == K.Frame) {
                expr->The = EThe::Frame;
            } else {
                Fail(ScriptMessages::UnknownThe(property.Text));
            }
            return expr;
        }
        const TSymbol name = Name();
        if (TakeOperator("(")) {
            return CallOf(name, Arguments());
        }
        auto expr = Node(EExpr::FreeName);
        expr->Name = name;
        Current->Reads.emplace_back(expr.get(), name);
        return expr;
    }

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
        for (auto& [target, name] : names.Writes) {
            if (isGlobal(name)) {
                *target = {.Global = true, .Slot = Globals(name)};
                continue;
            }
            auto [found, added] =
                slots.try_emplace(name, static_cast<uint32_t>(handler.SlotNames.size()));
            if (added) {
                handler.SlotNames.push_back(SymbolName(name));
            }
            *target = {.Global = false, .Slot = found->second};
        }
        for (auto& [expr, name] : names.Reads) {
            if (const auto found = slots.find(name); found != slots.end()) {
                expr->Kind = EExpr::Local;
                expr->Slot = found->second;
            } else if (isGlobal(name)) {
                expr->Kind = EExpr::Global;
                expr->Slot = Globals(name);
            }
        }
        handler.Slots = static_cast<uint32_t>(handler.SlotNames.size());
    }

    // The keywords' symbols are made before the script's words, so they keep their spelling.
    const TKeywords& K;
    std::vector<TToken> Tokens;
    size_t Pos = 0;
    int Depth = 0;
    const TGlobalSlots& Globals;
    TCompiledScript Script;
    std::unordered_set<TSymbol> ScriptGlobals;
    // One per handler, in the order of Script.Handlers; a deque keeps Current valid.
    std::deque<THandlerNames> Names;
    THandlerNames* Current = nullptr;
};

} // namespace

TCompiledScript CompileScript(std::string_view name, std::string_view text,
                              const TGlobalSlots& globals) {
    return TParser(name, text, globals).All();
}

} // namespace host
