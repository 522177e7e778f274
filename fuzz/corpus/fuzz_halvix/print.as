print(mc, "bmax"); printAsBitmap("mc", "bmovie"); printNum(1, "bframe"); printAsBitmapNum(n, "bmax");
print(mc, box);
