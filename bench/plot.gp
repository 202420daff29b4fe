# gnuplot -e "data='commands.dat'" bench/plot.gp > bench/results.svg
# The data, one case a line: command, input, bytes, module MB/s, Tcl MB/s.
set terminal svg size 900,540 dynamic font "sans,12"
set datafile separator "\t"
set title "jvhtml commands beside the Tcl idioms, page text (medians)"
set xlabel "input size (bytes)"
set ylabel "MB/s of input"
set logscale xy
set key left top
set grid
is(command) = strcol(1) eq command && strcol(2) eq "page text"
plot data using (is("jv_quotehtml") ? $3 : 1/0):4 with linespoints lw 2 title "jv\\_quotehtml", \
     data using (is("jv_quotehtml") ? $3 : 1/0):5 with linespoints lw 2 title "string map, quoting", \
     data using (is("jv_unquotehtml") ? $3 : 1/0):4 with linespoints lw 2 title "jv\\_unquotehtml", \
     data using (is("jv_unquotehtml") ? $3 : 1/0):5 with linespoints lw 2 title "string map, decoding"
