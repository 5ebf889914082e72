-- The recorder's control strip on the stage, drawn once, then the movie ends.

on startMovie
  rec = new(#QuillonTaper)
  puppetSprite 1, TRUE
  sprite(1).member = rec
  sprite(1).loc = point(30, 20)
end

on exitFrame
  halt
end
