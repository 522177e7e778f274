if (a eq "x" and not b or c ne d) trace(a add b);
x = 1 lt 2 ge "3" le q gt r;
add(1)
