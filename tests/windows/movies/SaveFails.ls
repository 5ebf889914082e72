-- A recording whose save fails: the temporary folder does not exist.

on startMovie
  rec = new(#QuillonTaper)
  rec.StartRecord()
  rec.Stop()
  put "length:" && rec.Length() && rec.GetStatus()
  halt
end
