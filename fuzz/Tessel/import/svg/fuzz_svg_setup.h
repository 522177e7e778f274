#pragma once
// Points the configuration folder (where the reader writes its colour table
// file) at a temporary folder, once per fuzzing process.
void SetUpSvgFuzzing();
