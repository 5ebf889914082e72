-- The mixer, the output volume, the volume program and both exports, without a recording:
-- neither the MP3 nor the Ogg Vorbis libraries are there.

on startMovie
  rec = new(#QuillonTaper)
  put "devices:" && rec.GetDevices()
  rec.SetRecordVolume("", 50)
  put "record volume:" && rec.GetRecordVolume("") && rec.GetRecordVolume("Master Volume")
  rec.LeftVolume = 50
  rec.RightVolume = 100
  put "volume:" && rec.LeftVolume && rec.RightVolume
  rec.ShowMixer()
  rec.ShowRecordMixer()
  put "mp3:" && rec.SaveRecordToMp3("take.mp3")
  put "ogg:" && rec.SaveRecordToOgg("take.ogg")
  halt
end
