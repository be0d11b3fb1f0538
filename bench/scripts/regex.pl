# Regular-expression matching with sub-match extraction over many lines.
use strict; use warnings;
sub work {
    my ($n) = @_;
    my @lines;
    for (my $i = 0; $i < $n; $i++) {
        if ($i % 5 == 4) {
            push @lines, "error: disk full on device " . ($i % 13);
        } else {
            push @lines, sprintf("user%d logged in at %d:%d:%d from 10.%d.%d.1",
                $i % 97, $i % 24, $i % 60, $i * 7 % 60, $i % 256, int($i / 256) % 256);
        }
    }
    my ($count, $hours, $chars) = (0, 0, 0);
    foreach my $line (@lines) {
        if (my ($user, $h, $m, $s, $ip) =
                $line =~ /^(\w+) logged in at (\d+):(\d+):(\d+) from ([0-9.]+)$/) {
            $count++;
            $hours += $h;
            $chars += length($ip);
        }
    }
    return "$count $hours $chars";
}
print work(150000), "\n";
