-- A recording through the system's wave-audio device: start, pause, resume, stop with the
-- delayed save, Length and Position, the saved file's format, play.

global gRec, gStep, gMark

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
  gMark = the milliseconds
end

on exitFrame
  elapsed = the milliseconds - gMark
  if gStep = "recording" and elapsed >= 300 then
    gRec.Pause()
    gStep = "paused"
    gMark = the milliseconds
  else if gStep = "paused" and elapsed >= 300 then
    gRec.Resume()
    gStep = "resumed"
    gMark = the milliseconds
  else if gStep = "resumed" and elapsed >= 300 then
    gRec.Stop()
    put "stopping:" && gRec.GetStatus()
    finish()
    halt
  end if
end

on finish
  length = gRec.Length()
  put "stopped:" && gRec.GetStatus() && (length > 0)
  put "position when idle:" && gRec.Position()
  put "saved:" && gRec.SaveRecordToFile("take.wav")
  put "format:" && gRec.GetFileFormat("take.wav")
  gRec.Play()
  put "play:" && gRec.GetStatus()
  gRec.Stop()
  put "after stop:" && gRec.GetStatus() && gRec.Position()
end
