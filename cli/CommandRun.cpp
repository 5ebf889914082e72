// quillon run: plays a movie file or a script file as the host's player does.

#include "cli/Commands.h"
#include "cli/RunOptions.h"
#include "player/Player.h"

#include <iostream>

namespace {

// The raw string is interrupted for QUILLON_MODULE_FILE, which must expand to a string literal so
// that the three pieces join into one. It begins with a line break because Usage appends it
// directly to RunUsage.
constexpr std::string_view Details = R"(

MOVIE is a movie file (JSON, as --save-movie writes it) or a script file, which becomes the
movie script of an empty one-frame movie. The movie runs until halt, its time limit or a
script error, or at Ctrl-C (a second one ends the program at once); put lines and the
module's messages go to stdout.

  --author                 authoring mode: the module's messages appear in the message window
  --clock virtual|real     the movie's clock (default real); on the virtual clock time jumps
                           to the next frame or timer (not on Windows, whose timers are real)
  --module PATH            the module file (default )" QUILLON_MODULE_FILE R"( beside this program)
  --seconds S              the movie's time limit in seconds (default 60)
  --stage OUT.png          the stage at the end
  --stage-at MS:OUT.png    the stage at a movie time (repeatable)
  --click CHANNEL:X,Y@MS   mouse down and up on the channel's sprite at X,Y of its rectangle,
                           at a movie time (repeatable)
  --save-movie OUT         the movie written back with every member's settings as the module
                           saves them

The exit status is 1 when a script failed, the movie could not be built, a request above could
not be met or the host saw leaked memory, 2 for a command line that does not fit, and 130 after
Ctrl-C (143 after SIGTERM) even when stopMovie saved the movie's work.)";

// Built on the first call, so it is ready when Registration is initialised below, and the
// reference stays good until the program's statics are destroyed.
const std::string& Usage() {
    static const std::string usage = std::string(RunUsage) + std::string(Details);
    return usage;
}

int RunMovie(TArguments arguments) {
    TRunCommandLine line;
    try {
        line = ParseRunCommandLine(arguments);
    } catch (const EUsage& error) {
        std::cerr << "quillon run: " << error.what() << "\nusage: quillon run " << RunUsage << '\n';
        return 2;
    }
    // Comes after parsing, so a command line that does not fit returns 2 without TakeInterrupts
    // having been called.
    line.Options.Interrupt = &TakeInterrupts();
    if (line.Options.ModulePath.empty()) {
        line.Options.ModulePath = DefaultModulePath();
    }
    TMovieFile movie;
    // The options were parsed without opening the movie here, so an unusable movie gives 1 while a
    // wrong command line gives 2.
    try {
        movie = TMovieFile::Load(line.Movie);
    } catch (const EMovieFileError& error) {
        std::cerr << "quillon run: " << line.Movie.string() << ": " << error.what() << '\n';
        return 1;
    }
    // The movie and the options are moved into the player; line.Options must not be read after
    // this.
    TPlayer player(std::move(movie), std::move(line.Options), std::cout, std::cerr);
    const int status = player.Run();
    // Ended by Ctrl-C or a request to end: the status says so, as the shell's tools do, even
    // when stopMovie saved the work.
    const int signal = InterruptSignal();
    // A signal outranks the player's own status: SIGINT is 2 and gives 130, SIGTERM is 15 and
    // gives 143. With 0, meaning no signal, the player's status passes through.
    return signal != 0 ? 128 + signal : status;
}

const TCommandRegistration Registration({"run", "play a movie that scripts the recorder", Usage(),
                                         RunMovie});

} // namespace
