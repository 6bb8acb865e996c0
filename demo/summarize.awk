# The demo's table of a run's samples (CSV of `vnxhost run --csv`): one line
# per output with its samples, first and last time, min, mean, max, last value.
  NR == 1 { for (i = 2; i <= NF; ++i) name[i] = $i; n = NF; next }
  { for (i = 2; i <= n; ++i) if ($i != "") {
      v = $i + 0; c[i]++; s[i] += v; last[i] = v; t1[i] = $1
      if (c[i] == 1) { lo[i] = v; hi[i] = v; t0[i] = $1 }
      if (v < lo[i]) lo[i] = v; if (v > hi[i]) hi[i] = v } }
  END {
    printf "%-22s %7s %9s %9s %9s %9s %9s %9s\n", "output", "samples", "from s", "to s", "min", "mean", "max", "last"
    for (i = 2; i <= n; ++i)
      if (c[i]) printf "%-22s %7d %9.3f %9.3f %9.3f %9.3f %9.3f %9.3f\n", name[i], c[i], t0[i], t1[i], lo[i], s[i] / c[i], hi[i], last[i]
      else printf "%-22s %7d\n", name[i], 0
  }
