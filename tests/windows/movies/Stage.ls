-- The recorder's control strip on the stage: drawn by the frames that pass, then the movie ends.

global gFrames

on startMovie
  rec = new(#QuillonTaper)
  puppetSprite 1, TRUE
  sprite(1).member = rec
  sprite(1).loc = point(30, 20)
  gFrames = 0
end

on exitFrame
  gFrames = gFrames + 1
  if gFrames = 2 then halt
end
