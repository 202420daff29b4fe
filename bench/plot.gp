# gnuplot -e "data='commands.dat'; host='jvhost on Tcl 8.6.13'" bench/plot.gp > bench/results.svg
# The data, one case a line: command, input, bytes, module MB/s, idiom MB/s.
set terminal svg size 1100,520 dynamic font "sans,11" background "white"
set datafile separator "\t"
set logscale xy
set grid
set xlabel "input size (bytes)"
set ylabel "MB/s of input"
set format x "%.0s%cB"
set key outside right top noenhanced
# Nine inputs, nine colours.
array Colours[9] = ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", \
                    "#e377c2", "#7f7f7f", "#bcbd22"]
array Kinds[9] = ["clean", "page", "random 1%", "random 5%", "random 20%", "UTF-8", \
                  "markup", "escaped", "only \""]
series(command, input) = sprintf("< awk -F'\\t' -v c='%s' -v k='%s' '$1 == c && $2 == k' '%s'", \
                                 command, input, data)
set multiplot layout 1,2 title sprintf("jvhtml's commands by input, medians in %s (the stand-in host); dashed: string map on page text", host) noenhanced
do for [command in "jv_quotehtml jv_unquotehtml"] {
    set title command noenhanced
    plot for [i=1:9] series(command, Kinds[i]) using 3:4 with linespoints lw 1.5 pt 7 ps 0.5 \
             lc rgb Colours[i] title Kinds[i], \
         series(command, "page") using 3:5 with lines dt 2 lw 2 lc "black" title "string map"
}
unset multiplot
