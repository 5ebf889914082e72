-- The movie of "quillon demo". It records about three seconds from the input with a pause in
-- the middle, saves the recording, reads its format and cue points, and exports it as MP3 and
-- Ogg Vorbis with a progress bar drawn from the EncodeProgress events. gOutDir is the folder
-- the files go to, ending with a slash; the player sets it before startMovie.

global gOutDir, gRec, gStep, gMark, gShown

on startMovie
  gRec = new(#QuillonTaper)
  gRec.name = "rec"
  puppetSprite 1, TRUE
  sprite(1).member = gRec
  sprite(1).loc = point(112, 44)
  gRec.AudioFrequency = "22050"
  gRec.AudioResolution = "16 bits"
  gRec.AudioChannel = "stereo"
  put "Recording:" && gRec.AudioFrequency && "Hz," && gRec.AudioResolution & "," && gRec.AudioChannel
  gRec.StartRecord()
  gStep = "recording"
  gMark = the milliseconds
end

on exitFrame
  elapsed = the milliseconds - gMark
  if gStep = "recording" and elapsed >= 1500 then
    gRec.Pause()
    put "Paused at" && gRec.Position() && "ms:" && gRec.GetStatus()
    gStep = "paused"
    gMark = the milliseconds
  else if gStep = "paused" and elapsed >= 1000 then
    gRec.Resume()
    put "Resumed"
    gStep = "resumed"
    gMark = the milliseconds
  else if gStep = "resumed" and elapsed >= 1500 then
    gRec.Stop()
    put "Stopped:" && gRec.GetStatus()
    gStep = "stopped"
  else if gStep = "stopped" then
    saveAndExport()
    halt
  end if
end

on saveAndExport
  wav = gOutDir & "recording.wav"
  if gRec.SaveRecordToFile(wav) <> 1 then
    put "Could not save" && wav
    exit
  end if
  put "Saved" && wav & ":" && gRec.Length() && "ms," && gRec.GetStatus()
  info = gRec.GetFileFormat(wav)
  put "GetFileFormat:" && info
  format = value(info)
  put "  " & getProp(format, #SampleRate) && "Hz," && getProp(format, #BitsPerSample) && "bits," && getProp(format, #ChannelNumber) && "channels"
  put "GetCuePointList:" && gRec.GetCuePointList(wav)
  gShown = -1
  put "Exporting" && gOutDir & "recording.mp3"
  put "  result:" && gRec.SaveRecordToMp3(gOutDir & "recording.mp3")
  gShown = -1
  put "Exporting" && gOutDir & "recording.ogg"
  put "  result:" && gRec.SaveRecordToOgg(gOutDir & "recording.ogg")
end

on EncodeProgress me, percent
  if percent < gShown + 10 and percent < 100 then exit
  if percent = gShown then exit
  gShown = percent
  bar = ""
  repeat with i = 1 to 20
    if i * 5 <= percent then
      bar = bar & "#"
    else
      bar = bar & "."
    end if
  end repeat
  put "  [" & bar & "]" && percent & "%"
end
