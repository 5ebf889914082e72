-- A recording through the system's wave-audio device: start, pause, resume, stop with the
-- delayed save, Length and Position, the saved file's format, play.
-- The null sound device records faster than the clock, so the recording's own position, not
-- the wall clock, says when enough is recorded; a playback of at least a second cannot end
-- before the status asked right after Play().

global gRec, gStep, gFrames, gPaused

on startMovie
  gRec = new(#QuillonTaper)
  gRec.name = "rec"
  puppetSprite 1, TRUE
  sprite(1).member = gRec
  sprite(1).loc = point(10, 10)
  gRec.AudioFrequency = "22050"
  gRec.AudioResolution = "16 bits"
  gRec.AudioChannel = "mono"
  gRec.StartRecord()
  put "recording:" && gRec.GetStatus() && gRec.Length()
  gStep = "recording"
  gFrames = 0
end

on exitFrame
  gFrames = gFrames + 1
  if gStep = "recording" and gRec.Position() >= 1000 then
    gRec.Pause()
    gStep = "paused"
    gFrames = 0
  else if gStep = "paused" and gFrames = 3 then
    -- Buffers under way when the pause came have reached the position by now.
    gPaused = gRec.Position()
  else if gStep = "paused" and gFrames = 10 then
    put "paused:" && gRec.GetStatus() && (gRec.Position() = gPaused)
    gRec.Resume()
    gStep = "resumed"
    gFrames = 0
  else if gStep = "resumed" and (gRec.Position() >= gPaused + 1000 or gFrames > 300) then
    put "resumed:" && (gRec.Position() >= gPaused + 1000)
    gRec.Stop()
    put "stopping:" && gRec.GetStatus()
    finish()
    halt
  end if
end

on finish
  length = gRec.Length()
  put "stopped:" && gRec.GetStatus() && (length >= 2000)
  put "length:" && length
  put "position when idle:" && gRec.Position()
  put "saved:" && gRec.SaveRecordToFile("take.wav")
  put "format:" && gRec.GetFileFormat("take.wav")
  gRec.Play()
  put "play:" && gRec.GetStatus()
  gRec.Stop()
  put "after stop:" && gRec.GetStatus() && gRec.Position()
end
