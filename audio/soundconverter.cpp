#include "audio/soundconverter.h"

#include "audio/ACS_Vorbis.h"
#include "audio/ACS_Wave.h"
#include "platform/FileIo.h"
#include "platform/MessageQueue.h"

#include <filesystem>
#include <optional>

void ConvertWaveToOgg(const std::string& source, const std::string& target,
                      TOutputProgressEvent onProgress) {
    // The writer creates its file before it reads: over the source it would destroy it.
    std::error_code notSame;
    if (std::filesystem::equivalent(platform::SystemPath(source), platform::SystemPath(target),
                                    notSame)) {
        throw EACSException(AudioMessages::OutputIsInput + source);
    }
    auto input = MakeComponent<TWaveIn>();
    input->SetFileName(source);
    auto writer = MakeComponent<TVorbisOut>();
    writer->SetFileName(target);
    writer->SetInput(input.get());
    writer->OnProgress = std::move(onProgress);
    // Written by the worker thread; read once the writer has been freed, which joins it.
    std::optional<std::string> failure;
    writer->OnThreadException = [&failure](TComponent*, const std::exception& error) {
        failure = error.what();
    };
    writer->Run();
    while (writer->Status() != TOutputStatus::Idle) {
        platform::ProcessMessages();
    }
    writer.reset();
    input.reset();
    if (failure) {
        throw EACSException(*failure);
    }
}
